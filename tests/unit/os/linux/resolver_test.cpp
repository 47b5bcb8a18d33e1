// The Linux resolver itself, in a child process with network and mount namespaces of its
// own: /etc/hosts and /etc/resolv.conf are the test's files, and the name server they name
// is a socket of the test on the child's loopback that never answers. Names come from the
// hosts file without their trailing dot, an address that is no address asks nothing, a
// look-up the name server holds ends by its limit, and once eight are stuck the next one
// answers empty at once.
#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "os/linux/resolver.h"
#include "os/resolver_wait.h"
#include "unit/os/linux/linux_test_support.h"

namespace {

bool writeFile(const std::string& path, const std::string& text) {
  std::ofstream f(path);
  f << text;
  return bool(f);
}

// A user namespace first when not root, so the rest is allowed.
std::string enterNamespaces() {
  if (::geteuid() != 0) {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER) != 0)
      return std::string("user namespace: ") + std::strerror(errno);
    writeFile("/proc/self/setgroups", "deny");
    if (!writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n") ||
        !writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n"))
      return "id maps";
  }
  if (::unshare(CLONE_NEWNS | CLONE_NEWNET) != 0)
    return std::string("namespaces: ") + std::strerror(errno);
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return "private mounts";
  int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq ifr{};
  std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
  if (::ioctl(s, SIOCGIFFLAGS, &ifr) != 0) return "lo flags";
  ifr.ifr_flags |= IFF_UP;
  if (::ioctl(s, SIOCSIFFLAGS, &ifr) != 0) return "lo up";
  ::close(s);
  return "";
}

// The question's name ("99.2.0.192.in-addr.arpa") of a DNS query.
std::string questionName(const unsigned char* p, size_t n) {
  std::string name;
  for (size_t i = 12; i < n && p[i] != 0;) {
    size_t len = p[i++];
    if (i + len > n) return "";
    if (!name.empty()) name += '.';
    name.append(reinterpret_cast<const char*>(p + i), len);
    i += len;
  }
  return name;
}

// The name of address, asked on a thread of its own; "(limit not held)" when no answer
// comes within a generous wait (the name server's own try lasts 30 s).
std::string nameWithin(os::Resolver& r, const std::string& address,
                       std::chrono::milliseconds limit) {
  struct Shared {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    std::string name;
  };
  auto s = std::make_shared<Shared>();
  std::thread([&r, s, address, limit] {
    std::string name = r.nameOf(address, limit);
    std::lock_guard<std::mutex> lock(s->mu);
    s->name = name;
    s->done = true;
    s->cv.notify_all();
  }).detach();
  std::unique_lock<std::mutex> lock(s->mu);
  if (!s->cv.wait_for(lock, std::chrono::seconds(20), [&] { return s->done; }))
    return "(limit not held)";
  return s->name;
}

// Runs in the child; each line of the result is "what=value".
std::string checks(const std::string& folder) {
  std::ostringstream out;
  std::string why = enterNamespaces();
  if (!why.empty()) return "setup=" + why + "\n";
  for (const char* name : {"hosts", "resolv.conf"}) {
    std::string from = folder + "/" + name, to = std::string("/etc/") + name;
    if (::mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr) != 0)
      return "setup=bind " + to + "\n";
  }
  int dns = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(53);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(dns, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return "setup=bind port 53\n";

  auto resolver = os::lnx::makeResolver();
  const auto limit = std::chrono::milliseconds(300);
  for (const char* address :
       {"192.0.2.7", "::ffff:192.0.2.7", "2001:db8::7", "192.0.2.07", "not an address", ""})
    out << address << "=" << nameWithin(*resolver, address, limit) << "\n";

  // Not in the hosts file: asked of the name server, which holds it.
  out << "192.0.2.99=" << nameWithin(*resolver, "192.0.2.99", limit) << "\n";
  pollfd p{dns, POLLIN, 0};
  std::string asked;
  if (::poll(&p, 1, 20000) == 1) {
    unsigned char buf[512];
    ssize_t n = ::recv(dns, buf, sizeof buf, 0);
    if (n > 12) asked = questionName(buf, size_t(n));
  }
  out << "asked=" << asked << "\n";

  // Seven more held: eight stuck in all, and the next answers empty though the hosts file
  // knows it.
  for (int i = 100; i < 100 + os::kMaxStuckLookups - 1; ++i)
    nameWithin(*resolver, "192.0.2." + std::to_string(i), limit);
  out << "ninth=" << nameWithin(*resolver, "192.0.2.7", limit) << "\n";
  return out.str();
}

std::map<std::string, std::string> runChecks(const std::string& folder) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return {{"setup", "pipe"}};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    std::string result = checks(folder);
    (void)!::write(fds[1], result.data(), result.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) text.append(buf, size_t(n));
  ::close(fds[0]);
  int status;
  ::waitpid(pid, &status, 0);
  std::map<std::string, std::string> result;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    size_t eq = line.rfind('=');
    result[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return result;
}

TEST(LinuxResolver, NamesFromTheSystemWithinTheLimitAndStuckLookUpsBounded) {
  linuxtest::TempFolder folder;
  ASSERT_TRUE(
      writeFile(folder / "hosts",
                "127.0.0.1 localhost\n192.0.2.7 seven.example.\n2001:db8::7 six.example\n"));
  ASSERT_TRUE(
      writeFile(folder / "resolv.conf", "nameserver 127.0.0.1\noptions timeout:30 attempts:1\n"));
  auto r = runChecks(folder.path());
  ASSERT_EQ(r.count("setup"), 0u) << r["setup"];
  const std::map<std::string, std::string> want = {
      {"192.0.2.7", "seven.example"},
      {"::ffff:192.0.2.7", "seven.example"},  // looked up as the IPv4 address it stands for
      {"2001:db8::7", "six.example"},
      {"192.0.2.07", ""},
      {"not an address", ""},
      {"", ""},
      {"192.0.2.99", ""},
      {"asked", "99.2.0.192.in-addr.arpa"},
      {"ninth", ""},
  };
  EXPECT_EQ(r, want);
}

}  // namespace
