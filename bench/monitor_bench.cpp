// Cost of sampling this machine: the system figures, the process table and both together,
// with a few hundred extra idle processes running. After the Google Benchmark runs, a
// report takes one full sample a second, as the program does, and compares its processor
// time with top refreshing at the same rate.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "monitor/process_monitor.h"
#include "monitor/system_monitor.h"
#include "os/linux/factory.h"

extern char** environ;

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

constexpr int kIdleChildren = 300;
constexpr int kReportSamples = 6;

double threadCpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

double monotonicSeconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

void sleepUntil(double t) {
  double now = monotonicSeconds();
  if (t <= now) return;
  double d = t - now;
  timespec ts{time_t(d), long((d - double(time_t(d))) * 1e9)};
  while (nanosleep(&ts, &ts) != 0) {
  }
}

struct IdleChildren {
  std::vector<pid_t> pids;
  explicit IdleChildren(int n) {
    char sleepPath[] = "/bin/sleep", arg[] = "3600";
    char* argv[] = {sleepPath, arg, nullptr};
    for (int i = 0; i < n; ++i) {
      pid_t pid;
      if (posix_spawn(&pid, sleepPath, nullptr, nullptr, argv, environ) == 0) pids.push_back(pid);
    }
  }
  ~IdleChildren() {
    for (pid_t p : pids) kill(p, SIGKILL);
    for (pid_t p : pids) waitpid(p, nullptr, 0);
  }
};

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

size_t processCount(Sampler& s) { return s.table.snapshot().size(); }

void BM_SystemSample(benchmark::State& state) {
  Sampler s;
  for (auto _ : state) benchmark::DoNotOptimize(s.system.update());
}
BENCHMARK(BM_SystemSample)->Unit(benchmark::kMicrosecond);

void BM_ReadProcessTable(benchmark::State& state) {
  auto processes = os::lnx::makeProcesses();
  std::vector<os::procRaw> table;
  for (auto _ : state) {
    processes->readProcesses(table);
    benchmark::DoNotOptimize(table.data());
  }
  state.counters["processes"] = double(table.size());
  state.counters["perProcess"] = benchmark::Counter(
      double(table.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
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

double statFloorSecondsPerProcess() {
  std::vector<int> fds = openStatFiles();
  char buf[2048];
  double c0 = threadCpuSeconds();
  for (int r = 0; r < 20; ++r)
    for (int fd : fds) benchmark::DoNotOptimize(pread(fd, buf, sizeof buf, 0));
  double c1 = threadCpuSeconds();
  for (int fd : fds) close(fd);
  return fds.empty() ? 0 : (c1 - c0) / 20 / double(fds.size());
}

void BM_StatFloor(benchmark::State& state) {
  std::vector<int> fds = openStatFiles();
  char buf[2048];
  for (auto _ : state)
    for (int fd : fds) benchmark::DoNotOptimize(pread(fd, buf, sizeof buf, 0));
  for (int fd : fds) close(fd);
  state.counters["processes"] = double(fds.size());
  state.counters["perProcess"] = benchmark::Counter(
      double(fds.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StatFloor)->Unit(benchmark::kMicrosecond);

void BM_FullSample(benchmark::State& state) {
  Sampler s;
  monitor::gpuSample none;
  for (auto _ : state) {
    monitor::SystemStats st = s.system.update();
    s.table.update(st.GPU);
  }
  double n = double(processCount(s));
  state.counters["processes"] = n;
  state.counters["perProcess"] =
      benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FullSample)->Unit(benchmark::kMicrosecond);

// Processor time of a child process run to its end, from its resource usage.
double childCpuSeconds(const char* const* argv) {
  pid_t pid;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status;
  rusage ru{};
  if (wait4(pid, &status, 0, &ru) != pid) return -1;
  return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

void report() {
  Sampler s;
  // One sample a second, as the tick takes them.
  double cpu = 0;
  size_t processes = 0;
  long long allocations = 0;
  double next = monotonicSeconds();
  for (int i = 0; i < kReportSamples; ++i) {
    sleepUntil(next);
    next += 1.0;
    double c0 = threadCpuSeconds();
    gAllocations = 0;
    gCounting = true;
    monitor::SystemStats st = s.system.update();
    s.table.update(st.GPU);
    gCounting = false;
    double c1 = threadCpuSeconds();
    if (i == 0) continue;  // the first pass also reads every new process's details
    cpu += c1 - c0;
    allocations += gAllocations;
    processes = processCount(s);
  }
  int measured = kReportSamples - 1;
  double perSample = cpu / measured;
  double perProcess = processes ? perSample / double(processes) : 0;

  double floor = statFloorSecondsPerProcess();
  std::string n = std::to_string(kReportSamples);
  const char* topN[] = {"top", "-b", "-d", "1", "-n", n.c_str(), nullptr};
  const char* top1[] = {"top", "-b", "-n", "1", nullptr};
  double topAll = childCpuSeconds(topN);
  double topStart = childCpuSeconds(top1);
  double topPerRefresh = topAll >= 0 && topStart >= 0 ? (topAll - topStart) / (kReportSamples - 1) : -1;

  std::printf("\n--- one full sample a second, %zu processes (%d idle children added) ---\n",
              processes, kIdleChildren);
  std::printf("our sample:          %8.1f us CPU per sample, %6.2f us per process (target <= 10)\n",
              perSample * 1e6, perProcess * 1e6);
  std::printf("stat file floor:     %8.2f us per process (one read of /proc/PID/stat, nothing else)\n",
              floor * 1e6);
  std::printf("allocations:         %8.1f per sample (the maps of the system sample)\n",
              double(allocations) / measured);
  std::printf("share of one core:   %8.3f %%\n", perSample * 100);
  if (topPerRefresh > 0) {
    std::printf("top -b -d 1 -n %d:    %8.1f us CPU per refresh (start-up of %.1f ms taken out)\n",
                kReportSamples, topPerRefresh * 1e6, topStart * 1e3);
    std::printf("ratio top / ours:    %8.2f\n", topPerRefresh / perSample);
  } else {
    std::printf("top could not be run\n");
  }
  std::printf("per-process target:  %s\n", perProcess * 1e6 <= 10 ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  IdleChildren children(kIdleChildren);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  report();
  return 0;
}
