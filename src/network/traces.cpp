// Route traces: the system's trace program for one address, read hop by hop on a task of
// its own and kept for the life of the program.
#include <algorithm>

#include "network/network_monitor.h"
#include "network/public_ip.h"
#include "os/ip_address.h"

namespace network {

namespace {

constexpr auto kReadWait = std::chrono::milliseconds(250);

}  // namespace

NetworkMonitor::~NetworkMonitor() {
  // Setting closing_ under the trace lock makes every trace loop stop at its next round, at most
  // one 250 ms read later. The wait then ends when the final decrement in runTrace notifies.
  std::unique_lock<std::mutex> lock(traceMu_);
  closing_ = true;
  traceDone_.wait(lock, [&] { return tracesRunning_ == 0; });
}

TraceStart NetworkMonitor::startTrace(const std::string& given) {
  // Different spellings of one address share a single job.
  auto address = os::canonicalIP(given);
  if (!address || !isPublicIP(*address)) return {false, "Only servers on the internet can be traced."};
  const util::MonoTime now = src_.clock.monotonic();
  {
    std::lock_guard<std::mutex> lock(traceMu_);
    // While closing, no task is started, yet the caller is still told the start succeeded.
    if (closing_) return {true, ""};
    auto it = traces_.find(*address);
    // A job started at t=0 that finished at t=30 is returned again for a request at t=100. At
    // t=130 it is replaced by a new job.
    if (it != traces_.end() && (it->second.Running || now - it->second.started < kTraceReuse))
      return {true, ""};
    TraceJob job;
    job.Target = *address;
    job.Running = true;
    job.started = now;
    traces_[*address] = std::move(job);
    // The count is raised under the lock before the task exists, so the destructor waits for this
    // trace too.
    ++tracesRunning_;
  }
  util::startTask("route trace",
                  [this, target = *address](const util::StopToken& stop) { runTrace(target, stop); });
  return {true, ""};
}

void NetworkMonitor::runTrace(const std::string& target, const util::StopToken& stop) {
  std::vector<std::string> publicHops;
  try {
    std::string error;
    std::unique_ptr<os::TraceProgram> program =
        src_.tracer ? src_.tracer->start(target, error) : nullptr;
    // Without a tracer the program pointer stays null, so the error branch below reports this
    // text.
    if (!src_.tracer) error = "no trace program on this system";
    if (!program) {
      std::lock_guard<std::mutex> lock(traceMu_);
      traces_[target].Error = "Couldn't run the trace: " + error;
    } else {
      const util::MonoTime deadline = src_.clock.monotonic() + kTraceLimit;
      std::string line;
      while (true) {
        {
          std::lock_guard<std::mutex> lock(traceMu_);
          // Checked on every round so that the destructor's wait ends soon.
          if (closing_) break;
        }
        if (stop.stopRequested()) break;
        // A trace still running after the limit is ended with the hops it has.
        if (src_.clock.monotonic() >= deadline) break;
        os::TraceProgram::Read r = program->readLine(line, kReadWait);
        if (r == os::TraceProgram::Read::end) break;
        if (r == os::TraceProgram::Read::waiting) continue;
        auto raw = program->hopOf(line);
        if (!raw) continue;
        TraceHop hop{raw->n, raw->ip, raw->ms, "", std::nullopt};
        if (!hop.IP.empty()) hop.Kind = isPublicIP(hop.IP) ? "internet" : "local";
        bool added = false;
        {
          std::lock_guard<std::mutex> lock(traceMu_);
          std::vector<TraceHop>& hops = traces_[target].Hops;
          // Rows with the hop number of the last kept hop are folded into it. An answer with an
          // address replaces only a hop that had none.
          if (!hops.empty() && hops.back().N == hop.N) {
            // The same hop again (tracepath's several probes): the first answer stays.
            if (hops.back().IP.empty() && !hop.IP.empty()) hops.back() = hop, added = true;
          } else if (hops.size() < kTraceHopsKept) {
            hops.push_back(hop);
            added = true;
          }
        }
        // Called after the trace lock is released, since the look-up takes `mu`.
        if (added && hop.Kind == "internet") lookupInfo(hop.IP);
      }
      program.reset();  // ended and reaped
    }
  } catch (...) {
  }
  // Reached after any exception too, so the job is marked ended and the count falls.
  std::lock_guard<std::mutex> lock(traceMu_);
  traces_[target].Running = false;
  --tracesRunning_;
  traceDone_.notify_all();
}

TraceState NetworkMonitor::traceState(const std::string& given) {
  TraceState out;
  // Text that does not parse is looked up exactly as given.
  std::string address = os::canonicalIP(given).value_or(given);
  out.job.Target = address;
  {
    std::lock_guard<std::mutex> lock(traceMu_);
    auto it = traces_.find(address);
    // With no job, `none` stays true and the job carries only the target.
    if (it == traces_.end()) return out;
    out.none = false;
    out.job = it->second;
  }
  // Counted from the job's start, so it keeps growing after the job has ended.
  out.seconds = std::chrono::duration_cast<std::chrono::seconds>(src_.clock.monotonic() - out.job.started).count();
  {
    // The trace lock is released before `mu` is taken, as the lock order requires.
    std::lock_guard<std::mutex> lock(mu);
    for (TraceHop& h : out.job.Hops) {
      auto it = h.IP.empty() ? info.end() : info.find(h.IP);
      if (it != info.end()) h.Info = it->second;
    }
  }
  out.home = homeInfo();
  return out;
}

}  // namespace network
