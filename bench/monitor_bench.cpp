// Cost of the pieces of one sample on this machine as it is: the system figures, the process
// table, the floor of one stat read per process, and both samples together with the
// allocations they make. How the whole program compares with top, htop, btop and pidstat
// at various process counts is bench/peers.sh.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "monitor/process_monitor.h"
#include "monitor/system_monitor.h"
#include "os/linux/factory.h"

// Counts the allocations made while the sampler runs (the benchmark's own are not counted).
namespace {
std::atomic<bool> gCounting{false};
std::atomic<long long> gAllocations{0};
}  // namespace

// The replacements pair malloc with free; the compiler cannot see that and would warn.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t n) {
  if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

// The whole sampler as the tick uses it.
struct Sampler {
  std::unique_ptr<os::Counters> counters = os::lnx::makeCounters();
  std::unique_ptr<os::Gpu> gpu = os::lnx::makeGpu();
  std::unique_ptr<os::Processes> processes = os::lnx::makeProcesses();
  monitor::SystemMonitor system{*counters, *gpu, util::systemClock()};
  monitor::ProcessMonitor table{*processes, util::systemClock(),
                                counters->hardwareFacts().logicalCores};

  size_t sample() {
    monitor::SystemStats s = system.update();
    table.update(s.GPU);
    return table.snapshot().size();
  }
};

// Every cost is divided by the same count: the pids in /proc, kernel threads included
// (the table leaves those out, yet a pass still meets them).
double pidsInProc() {
  double n = 0;
  if (DIR* d = opendir("/proc")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] >= '1' && e->d_name[0] <= '9') ++n;
    closedir(d);
  }
  return n;
}

void perPid(benchmark::State& state, double listed) {
  double pids = pidsInProc();
  state.counters["listed"] = listed;
  state.counters["pids"] = pids;
  state.counters["perPid"] = benchmark::Counter(
      pids, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_SystemSample(benchmark::State& state) {
  Sampler s;
  for (auto _ : state) benchmark::DoNotOptimize(s.system.update());
}
BENCHMARK(BM_SystemSample)->Unit(benchmark::kMicrosecond);

void BM_ReadProcessTable(benchmark::State& state) {
  auto processes = os::lnx::makeProcesses();
  std::vector<os::procRaw> table;
  processes->readProcesses(table);  // the first pass also reads every new process's details
  for (auto _ : state) {
    processes->readProcesses(table);
    benchmark::DoNotOptimize(table.data());
  }
  perPid(state, double(table.size()));
}
BENCHMARK(BM_ReadProcessTable)->Unit(benchmark::kMicrosecond);

// The least any /proc monitor pays: one read of each process's stat file, kept open.
std::vector<int> openStatFiles() {
  std::vector<int> fds;
  DIR* d = opendir("/proc");
  if (!d) return fds;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
    int fd = open((std::string("/proc/") + e->d_name + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) fds.push_back(fd);
  }
  closedir(d);
  return fds;
}

void BM_StatFloor(benchmark::State& state) {
  std::vector<int> fds = openStatFiles();
  char buf[2048];
  for (auto _ : state)
    for (int fd : fds) benchmark::DoNotOptimize(pread(fd, buf, sizeof buf, 0));
  for (int fd : fds) close(fd);
  perPid(state, double(fds.size()));
}
BENCHMARK(BM_StatFloor)->Unit(benchmark::kMicrosecond);

void BM_FullSample(benchmark::State& state) {
  Sampler s;
  s.sample();  // the first pass also reads every new process's details
  long long allocations = 0;
  for (auto _ : state) {
    gAllocations = 0;
    gCounting = true;
    monitor::SystemStats st = s.system.update();
    s.table.update(st.GPU);
    gCounting = false;
    allocations += gAllocations;
  }
  perPid(state, double(s.table.snapshot().size()));
}
BENCHMARK(BM_FullSample)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // The floor keeps every stat file open, as the program's table does after raising its
  // soft limit: without the same limit it would read only the first thousand pids.
  rlimit lim{};
  if (getrlimit(RLIMIT_NOFILE, &lim) == 0) {
    lim.rlim_cur = lim.rlim_max;
    setrlimit(RLIMIT_NOFILE, &lim);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
