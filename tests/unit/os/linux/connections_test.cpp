// The Linux tables on real loopback sockets of this test: rows, states and owners, a socket
// shared with a child belonging to the older holder, sockets opened between reads, netlink
// and /proc/net alike, and /proc/net where netlink is refused.
#include <arpa/inet.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "os/linux/connections.h"
#include "os/linux/sock_diag.h"
#include "unit/os/linux/child_process.h"

namespace {

struct Sock {
  int fd = -1;
  explicit Sock(int f) : fd(f) {}
  ~Sock() { if (fd >= 0) ::close(fd); }
  int port() const {
    sockaddr_in6 a{};
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(reinterpret_cast<sockaddr_in*>(&a)->sin_port);
  }
};

Sock listener4(int flags = SOCK_CLOEXEC) {
  Sock s(::socket(AF_INET, SOCK_STREAM | flags, 0));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::bind(s.fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  EXPECT_EQ(::listen(s.fd, 4), 0);
  return s;
}

Sock connect4(int port) {
  Sock s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::connect(s.fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  return s;
}

std::vector<os::NetConn> withLocalPort(const std::vector<os::NetConn>& rows, int port) {
  std::vector<os::NetConn> out;
  std::copy_if(rows.begin(), rows.end(), std::back_inserter(out),
               [&](const os::NetConn& c) { return c.LocalPort == port; });
  return out;
}

TEST(LinuxConnections, RowsOfOwnSocketsCarryThisProcess) {
  auto tables = os::lnx::makeConnections();
  Sock server = listener4();
  Sock client = connect4(server.port());
  Sock accepted(::accept4(server.fd, nullptr, nullptr, SOCK_CLOEXEC));
  Sock udp(::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  sockaddr_in6 u{};
  u.sin6_family = AF_INET6;
  u.sin6_addr = in6addr_loopback;
  ASSERT_EQ(::bind(udp.fd, reinterpret_cast<sockaddr*>(&u), sizeof u), 0);

  auto tcp = tables->tcpTable(os::AddressFamily::v4);
  auto listening = withLocalPort(tcp, server.port());
  ASSERT_EQ(listening.size(), 2u);  // the listener and the accepted end
  for (const os::NetConn& c : listening) {
    EXPECT_EQ(c.PID, uint32_t(::getpid()));
    EXPECT_EQ(c.Proto, "TCP");
    EXPECT_EQ(c.LocalIP, "127.0.0.1");
  }
  auto client_rows = withLocalPort(tcp, client.port());
  ASSERT_EQ(client_rows.size(), 1u);
  EXPECT_EQ(client_rows[0].State, "Connected");
  EXPECT_EQ(client_rows[0].RemoteIP, "127.0.0.1");
  EXPECT_EQ(client_rows[0].RemotePort, server.port());
  EXPECT_EQ(client_rows[0].PID, uint32_t(::getpid()));

  auto udpRows = withLocalPort(tables->udpListeners(), udp.port());
  ASSERT_EQ(udpRows.size(), 1u);
  EXPECT_EQ(udpRows[0], (os::NetConn{uint32_t(::getpid()), "UDP", "::1", udp.port(), "", 0, "Listening"}));

  // A socket opened after the first reads is found too.
  Sock later = listener4();
  auto again = withLocalPort(tables->tcpTable(os::AddressFamily::v4), later.port());
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].State, "Listening");
  EXPECT_EQ(again[0].PID, uint32_t(::getpid()));
}

TEST(LinuxConnections, ASocketSharedWithAChildBelongsToTheOlderHolder) {
  Sock shared = listener4(0);  // inherited by the child below
  testing_linux::Child child({"/bin/sleep", "60"});
  ASSERT_GT(child.pid(), 0);
  auto rows = withLocalPort(os::lnx::makeConnections()->tcpTable(os::AddressFamily::v4), shared.port());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].PID, uint32_t(::getpid()));

  // Once only the child holds it, a fresh read names the child.
  int port = shared.port();
  ::close(shared.fd);
  shared.fd = -1;
  rows = withLocalPort(os::lnx::makeConnections()->tcpTable(os::AddressFamily::v4), port);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].PID, uint32_t(child.pid()));
}

// The netlink dump and /proc/net describe the same sockets alike: listening, connected,
// time-wait (no owner), UDP, both families.
TEST(LinuxConnections, NetlinkAndProcNetGiveTheSameRows) {
  Sock server = listener4();
  Sock client = connect4(server.port());
  Sock accepted(::accept4(server.fd, nullptr, nullptr, SOCK_CLOEXEC));
  Sock closing = connect4(server.port());
  {
    // Closed first: this end (on the server's port) waits, with no owner.
    Sock gone(::accept4(server.fd, nullptr, nullptr, SOCK_CLOEXEC));
  }
  ::close(closing.fd);
  closing.fd = -1;
  Sock udp(::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  sockaddr_in6 u{};
  u.sin6_family = AF_INET6;
  u.sin6_addr = in6addr_loopback;
  ASSERT_EQ(::bind(udp.fd, reinterpret_cast<sockaddr*>(&u), sizeof u), 0);
  // Other sockets of the machine may share a port number with these in the other
  // protocol, on another address or (an ephemeral port) towards another peer.
  auto isOurs = [&](bool tcp, const std::string& localIP, int port, int remotePort) {
    if (!tcp) return localIP == "::1" && port == udp.port();
    return localIP == "127.0.0.1" &&
           (port == server.port() || (port == client.port() && remotePort == server.port()));
  };

  // The dump itself sees them, once the closed connection has reached its wait (the
  // kernel may take a moment on a busy machine).
  os::lnx::SockDiag diag;
  using Seen = std::set<std::tuple<int, int, bool>>;  // local port, state, has an inode
  auto dumpOurs = [&] {
    std::vector<os::lnx::ProcNetRow> dumped;
    EXPECT_TRUE(diag.dump(AF_INET, IPPROTO_TCP, dumped));
    const size_t tcpRows = dumped.size();
    EXPECT_TRUE(diag.dump(AF_INET6, IPPROTO_UDP, dumped));
    Seen seen;
    for (size_t i = 0; i < dumped.size(); ++i) {
      const auto& r = dumped[i];
      if (isOurs(i < tcpRows, r.localIP, r.localPort, r.remotePort))
        seen.insert({r.localPort, r.state, r.inode != 0});
    }
    return seen;
  };
  const Seen want = {{server.port(), 10, true},
                     {server.port(), 1, true},
                     {server.port(), 6, false},
                     {client.port(), 1, true},
                     {udp.port(), 7, true}};
  Seen seen = dumpOurs();
  for (int i = 0; i < 2000 && seen != want; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    seen = dumpOurs();
  }
  EXPECT_EQ(seen, want);

  auto ours = [&](os::Connections& t) {
    std::vector<os::NetConn> rows = t.tcpTable(os::AddressFamily::v4);
    for (const os::NetConn& c : t.tcpTable(os::AddressFamily::v6)) rows.push_back(c);
    for (const os::NetConn& c : t.udpListeners()) rows.push_back(c);
    std::vector<os::NetConn> kept;
    for (const os::NetConn& c : rows)
      if (isOurs(c.Proto == "TCP", c.LocalIP, c.LocalPort, c.RemotePort)) kept.push_back(c);
    std::sort(kept.begin(), kept.end(), [](const os::NetConn& a, const os::NetConn& b) {
      return std::tie(a.Proto, a.LocalPort, a.RemotePort, a.State) <
             std::tie(b.Proto, b.LocalPort, b.RemotePort, b.State);
    });
    return kept;
  };
  auto netlink = os::lnx::makeConnections("/", os::lnx::TableSource::sockDiag);
  auto procNet = os::lnx::makeConnections("/", os::lnx::TableSource::procNet);
  auto a = ours(*netlink);
  EXPECT_EQ(a.size(), 5u);
  EXPECT_EQ(a, ours(*procNet));
}

// Where netlink is refused (here by a seccomp filter in a child), the rows come from
// /proc/net all the same.
TEST(LinuxConnections, RefusedNetlinkFallsBackToProcNet) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    sock_filter refuseNetlink[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_socket, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_NETLINK, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EACCES),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{sizeof refuseNetlink / sizeof refuseNetlink[0], refuseNetlink};
    std::string result;
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
      result = "no filter";
    } else {
      os::lnx::SockDiag diag;
      std::vector<os::lnx::ProcNetRow> dumped;
      result += diag.dump(AF_INET, IPPROTO_TCP, dumped) ? "dumped;" : "refused;";
      Sock server = listener4();
      auto rows =
          withLocalPort(os::lnx::makeConnections()->tcpTable(os::AddressFamily::v4), server.port());
      for (const os::NetConn& c : rows)
        result += c.State + (c.PID == uint32_t(::getpid()) ? " mine;" : " other;");
    }
    (void)!::write(fds[1], result.data(), result.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string got;
  char buf[256];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) got.append(buf, size_t(n));
  ::close(fds[0]);
  ::waitpid(pid, nullptr, 0);
  EXPECT_EQ(got, "refused;Listening mine;");
}

}  // namespace
