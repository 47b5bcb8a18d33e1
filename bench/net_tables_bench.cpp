// Processor time of one refresh of the connection tables with their owners (TCP v4 and
// v6, UDP) against one run of `ss -tunap`, which reads the same tables and every process's
// descriptors. Children hold the sockets (listeners, connected pairs on loopback, UDP);
// between refreshes each replaces a tenth of them. Refreshes of the program and runs of ss
// alternate in the same run; the medians are printed with their ratio.
//
// Run through bench/net_tables_bench.sh, which gives it network and process namespaces of
// its own so that only its sockets and processes are there to read.
//
//   bench_net_tables_bench [--processes 50] [--sockets 5000] [--rounds 21] [--source sockDiag|procNet]
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "os/linux/connections.h"

namespace {

double cpuSeconds(const rusage& r) {
  return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
         double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

double selfCpu() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

int listener() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(s, 64);
  return s;
}

int portOf(int s) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}

// One socket group of a child: a UDP socket, a listener, or a connected pair (two).
std::vector<int> openGroup(int kind, int server) {
  if (kind == 0) {
    int u = ::socket(AF_INET6, SOCK_DGRAM, 0);
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    ::bind(u, reinterpret_cast<sockaddr*>(&a), sizeof a);
    return {u};
  }
  if (kind == 1) return {listener()};
  int c = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(portOf(server)));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
  return {c, ::accept(server, nullptr, nullptr)};
}

// A child holding about `sockets` sockets; each byte read from `commands` replaces a tenth
// of them, answered by a byte on `done`. Ends when its commands end.
[[noreturn]] void holder(int sockets, int commands, int done) {
  int server = listener();
  std::deque<std::vector<int>> groups;
  int held = 1;
  for (int kind = 0; held < sockets; kind = (kind + 1) % 3) {
    groups.push_back(openGroup(kind, server));
    held += int(groups.back().size());
  }
  (void)!::write(done, "k", 1);  // all open
  char c;
  int next = 0;
  while (::read(commands, &c, 1) == 1) {
    int replaced = 0;
    while (replaced < sockets / 10 && !groups.empty()) {
      for (int fd : groups.front()) ::close(fd);
      replaced += int(groups.front().size());
      groups.pop_front();
      groups.push_back(openGroup(next, server));
      next = (next + 1) % 3;
    }
    (void)!::write(done, "k", 1);
  }
  ::_exit(0);
}

struct Holders {
  std::vector<pid_t> pids;
  std::vector<int> commands, done;

  // Every child replaces a tenth of its sockets, and says when it has.
  void churn() {
    for (int fd : commands) (void)!::write(fd, "r", 1);
    char c;
    for (int fd : done) (void)!::read(fd, &c, 1);
  }
  ~Holders() {
    for (int fd : commands) ::close(fd);
    for (pid_t p : pids) ::waitpid(p, nullptr, 0);
  }
};

double ssRun() {
  pid_t p = ::fork();
  if (p == 0) {
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::execlp("ss", "ss", "-tunap", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status;
  rusage r{};
  ::wait4(p, &status, 0, &r);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "ss failed\n");
    std::exit(1);
  }
  return cpuSeconds(r);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int processes = 50, sockets = 5000, rounds = 21;
  auto source = os::lnx::TableSource::sockDiag;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string k = argv[i], v = argv[i + 1];
    if (k == "--processes") processes = std::atoi(v.c_str());
    else if (k == "--sockets") sockets = std::atoi(v.c_str());
    else if (k == "--rounds") rounds = std::atoi(v.c_str());
    else if (k == "--source") source = v == "procNet" ? os::lnx::TableSource::procNet : source;
    else {
      std::fprintf(stderr, "unknown option %s\n", k.c_str());
      return 2;
    }
  }
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &files);

  Holders h;
  for (int i = 0; i < processes; ++i) {
    int cmd[2], ack[2];
    if (::pipe(cmd) != 0 || ::pipe(ack) != 0) return 1;
    pid_t p = ::fork();
    if (p == 0) {
      ::close(cmd[1]);
      ::close(ack[0]);
      holder(sockets / processes, cmd[0], ack[1]);
    }
    ::close(cmd[0]);
    ::close(ack[1]);
    h.pids.push_back(p);
    h.commands.push_back(cmd[1]);
    h.done.push_back(ack[0]);
  }

  for (int fd : h.done) {
    char c;
    (void)!::read(fd, &c, 1);
  }
  auto tables = os::lnx::makeConnections("/", source);
  auto refresh = [&] {
    size_t rows = tables->tcpTable(os::AddressFamily::v4).size();
    rows += tables->tcpTable(os::AddressFamily::v6).size();
    rows += tables->udpListeners().size();
    return rows;
  };
  const size_t first = refresh();  // every socket new: the one full descriptor scan
  std::vector<double> ours, theirs;
  size_t owned = 0;
  for (int round = 0; round < rounds; ++round) {
    h.churn();
    double before = selfCpu();
    refresh();
    ours.push_back(selfCpu() - before);
    h.churn();
    theirs.push_back(ssRun());
  }
  for (const auto& c : tables->tcpTable(os::AddressFamily::v4)) owned += c.PID != 0;
  const double a = median(ours), b = median(theirs);
  std::printf("rows %zu (TCP v4 with an owner: %zu), %d processes, %d rounds\n", first, owned,
              processes, rounds);
  std::printf("tables + owners: median %.2f ms CPU per refresh\n", a * 1e3);
  std::printf("ss -tunap:       median %.2f ms CPU per run\n", b * 1e3);
  std::printf("ratio %.2f\n", b > 0 ? a / b : 0.0);
  return 0;
}
