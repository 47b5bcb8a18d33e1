/*
 * Samples the process table and derives per-process rates. update reads the table under its own
 * scan lock, then takes mu and pairs each process with its previous reading, found by binary
 * search in the pid-sorted history. It computes the rates and graphics figures, then swaps in the
 * new table, history and pid index together. snapshot and get take mu only, so readers never wait
 * on the system read itself.
 */
#include "monitor/process_monitor.h"

#include <algorithm>

namespace monitor {
namespace {

// Monotonic nanoseconds divided by 100 give the 100-ns units used for d; only differences between
// readings matter.
int64_t nowFiletime(const util::Clock& clock) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             clock.monotonic().time_since_epoch()).count() / 100;
}

bool pidLess(const std::pair<uint32_t, procHistory>& a, const std::pair<uint32_t, procHistory>& b) {
  return a.first < b.first;
}

}  // namespace

ProcessMonitor::ProcessMonitor(os::Processes& processes, util::Clock& clock, int n)
    : processes_(processes), clock_(clock), ncpu(n > 0 ? n : 1) {}

void ProcessMonitor::rates(Proc& p, const procHistory* prev, int64_t d, int ncpu) {
  p.CPU = p.ReadRate = p.WriteRate = 0;
  // A different creation time under the same pid means a new process, so it starts at 0 like an
  // unseen one.
  if (!prev || prev->createTime != p.CreateTime || d <= 0) return;
  double seconds = double(d) / 1e7;
  if (p.CPUTime >= prev->cpu && p.PID != 0)
    p.CPU = double(p.CPUTime - prev->cpu) / (double(ncpu) * double(d)) * 100.0;
  // A counter that went down gives 0 rather than a negative rate.
  if (p.ReadBytes >= prev->read) p.ReadRate = double(p.ReadBytes - prev->read) / seconds;
  if (p.WriteBytes >= prev->write) p.WriteRate = double(p.WriteBytes - prev->write) / seconds;
}

void ProcessMonitor::update(const gpuSample& gpu) {
  std::lock_guard scan(scanMu_);
  // A table that could not be read says nothing about the processes: the last one stays,
  // and the next rates are measured from it.
  if (!processes_.readProcesses(raw_)) return;
  int64_t now = nowFiletime(clock_);

  std::lock_guard lock(mu);
  // The first sample has no interval, so every rate is 0.
  int64_t d = lastTime ? now - *lastTime : 0;
  nextProcs_.resize(raw_.size());
  nextLast_.resize(raw_.size());
  for (size_t i = 0; i < raw_.size(); ++i) {
    Proc& p = nextProcs_[i];
    static_cast<procRaw&>(p) = raw_[i];
    const procHistory* prev = nullptr;
    if (lastTime) {
      auto it = std::lower_bound(last.begin(), last.end(), Entry{p.PID, {}}, pidLess);
      if (it != last.end() && it->first == p.PID) prev = &it->second;
    }
    rates(p, prev, d, ncpu);
    p.GPU = gpu.gpuOf(p.PID);
    p.VRAM = gpu.vramOf(p.PID);
    nextLast_[i] = Entry{p.PID, procHistory{p.CPUTime, p.ReadBytes, p.WriteBytes, p.CreateTime}};
  }
  // The history must be sorted by pid for the lower_bound lookups. Sorting is skipped when the
  // system already listed the processes in pid order.
  if (!std::is_sorted(nextLast_.begin(), nextLast_.end(), pidLess))
    std::sort(nextLast_.begin(), nextLast_.end(), pidLess);
  last.swap(nextLast_);
  procs.swap(nextProcs_);
  lastTime = now;
  byPID.resize(procs.size());
  // The index pairs each pid with its position and is kept sorted so get can binary-search it.
  for (size_t i = 0; i < procs.size(); ++i) byPID[i] = {procs[i].PID, uint32_t(i)};
  if (!std::is_sorted(byPID.begin(), byPID.end()))
    std::sort(byPID.begin(), byPID.end());
}

std::vector<Proc> ProcessMonitor::snapshot() const {
  std::lock_guard lock(mu);
  return procs;
}

std::optional<Proc> ProcessMonitor::get(uint32_t pid) const {
  std::lock_guard lock(mu);
  // Searching for (pid, 0) lands on the first entry for that pid.
  auto it = std::lower_bound(byPID.begin(), byPID.end(), std::make_pair(pid, uint32_t(0)));
  if (it == byPID.end() || it->first != pid) return std::nullopt;
  return procs[it->second];
}

}  // namespace monitor
