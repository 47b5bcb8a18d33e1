// Processor time of one refresh of the connection tables with their owners (TCP v4 and
// v6, UDP) against one run of `ss -tunap`, which reads the same tables and every process's
// descriptors. Children hold the sockets (listeners, connected pairs on loopback, UDP);
// between refreshes each replaces a tenth of them. Refreshes of the program and runs of ss
// alternate in the same run: the iteration time is one refresh's processor time, `ss_ms`
// one ss run's, `ratio` the first over the second.
//
// Run through bench/net_tables_bench.sh, which gives it network and process namespaces of
// its own so that only its sockets and processes are there to read.
//
//   bench_net_tables_bench [--processes 50] [--sockets 5000] [--source procNet]
//                          [--benchmark_repetitions=21 ...]
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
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

struct Config {
  int processes = 50, sockets = 5000;
  os::lnx::TableSource source = os::lnx::TableSource::sockDiag;
};

// The children and the tables, made once for every run of the benchmark.
struct Rig {
  Holders holders;
  std::unique_ptr<os::Connections> tables;
  size_t rows = 0;

  explicit Rig(const Config& c) {
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
    for (int i = 0; i < c.processes; ++i) {
      int cmd[2], ack[2];
      if (::pipe(cmd) != 0 || ::pipe(ack) != 0) std::abort();
      pid_t p = ::fork();
      if (p == 0) {
        ::close(cmd[1]);
        ::close(ack[0]);
        holder(c.sockets / c.processes, cmd[0], ack[1]);
      }
      ::close(cmd[0]);
      ::close(ack[1]);
      holders.pids.push_back(p);
      holders.commands.push_back(cmd[1]);
      holders.done.push_back(ack[0]);
    }
    for (int fd : holders.done) {
      char ch;
      (void)!::read(fd, &ch, 1);  // all open
    }
    tables = os::lnx::makeConnections("/", c.source);
    rows = refresh();  // every socket new: the one full descriptor scan
  }

  size_t refresh() {
    size_t n = tables->tcpTable(os::AddressFamily::v4).size();
    n += tables->tcpTable(os::AddressFamily::v6).size();
    return n + tables->udpListeners().size();
  }
};

// Each iteration: a tenth of the sockets replaced, one refresh (its processor time is the
// iteration's time), a tenth replaced again and one run of ss (its processor time a counter).
void refreshBesideSs(benchmark::State& state, const Config& c) {
  static Rig rig(c);
  double ssTotal = 0, oursTotal = 0;
  for (auto _ : state) {
    rig.holders.churn();
    const double before = selfCpu();
    benchmark::DoNotOptimize(rig.refresh());
    const double ours = selfCpu() - before;
    state.SetIterationTime(ours);
    rig.holders.churn();
    oursTotal += ours;
    ssTotal += ssRun();
  }
  state.counters["rows"] = double(rig.rows);
  state.counters["ss_ms"] = benchmark::Counter(ssTotal * 1e3, benchmark::Counter::kAvgIterations);
  state.counters["ratio"] = ssTotal > 0 ? oursTotal / ssTotal : 0;
}

}  // namespace

int main(int argc, char** argv) {
  Config c;
  std::vector<char*> rest = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    std::string k = argv[i];
    const bool ours = k == "--processes" || k == "--sockets" || k == "--source";
    if (!ours || i + 1 >= argc) {
      rest.push_back(argv[i]);
      continue;
    }
    std::string v = argv[++i];
    if (k == "--processes") c.processes = std::max(1, std::atoi(v.c_str()));
    if (k == "--sockets") c.sockets = std::max(1, std::atoi(v.c_str()));
    if (k == "--source" && v == "procNet") c.source = os::lnx::TableSource::procNet;
  }
  int n = int(rest.size());
  benchmark::Initialize(&n, rest.data());
  benchmark::RegisterBenchmark("TablesAndOwnersBesideSs", refreshBesideSs, c)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
