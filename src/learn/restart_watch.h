#pragma once
// The watch over the system's start-up. When the program starts within 11 minutes of the
// system, it measures which of the user's applications keep the processor busy until the
// machine is ready, and calms those it saw busy in earlier start-ups (below-normal
// priority with efficiency mode) until then. The outcome of each watched start-up goes to
// the settings; the calmed processes are given back when the machine is ready, when a
// boost starts, when the user brings one to the front and when the program ends.
//
// All intervals come from the monotonic clock; the wall clock gives only the start-up's
// moment kept in the settings and the record's date.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "learn/startup_names.h"
#include "monitor/proc.h"
#include "os/process_control.h"
#include "util/clock.h"

namespace learn {

// One calmed process, with its priority before (a saved state of the process controls).
struct CalmedProcess {
  uint32_t pid = 0;
  int64_t createTime = 0;
  std::string name;
  uint32_t priority = 0;
};
using CalmedMap = std::map<uint32_t, CalmedProcess>;

// The process controls the watch calms through (the Booster's, in the program).
class StartupCalming {
 public:
  virtual ~StartupCalming() = default;
  virtual std::optional<uint32_t> getPriority(uint32_t pid, int64_t createTime) = 0;
  // Whether a saved state is high or realtime, which is never lowered.
  virtual bool isRaised(uint32_t saved) = 0;
  virtual bool setPriority(uint32_t pid, uint32_t priority, os::Efficiency efficiency,
                           int64_t createTime) = 0;
  // Puts back every process that still runs with its creation time; empties calmed.
  virtual void restoreAll(CalmedMap& calmed) = 0;
};

using RestartLog = std::function<void(const std::string& icon, const std::string& text)>;
// "a, b, c and 2 more": at most n names.
using NameJoin = std::function<std::string(const std::vector<std::string>& names, size_t n)>;

struct RestartWatchSetup {
  util::Clock& clock;
  std::shared_ptr<StartupCalming> calming;  // never null
  StartupNames names;
  RestartLog log;
  NameJoin joinNames;
  // True for a process of a system service, never measured nor calmed; asked once per
  // process (pid and creation time) while the watch runs. Empty: none is.
  std::function<bool(uint32_t pid, int64_t createTime)> isService;
  std::string systemName = "Windows";  // as the log names the system
};

// One tick's view of the machine.
struct RestartTick {
  const std::vector<monitor::Proc>& procs;
  double systemCPU = 0;        // the whole machine's processor use, percent
  uint32_t foregroundPID = 0;  // the process owning the foreground window; 0: none
  bool boostActive = false;    // a boost runs or is being started
  uint32_t session = 0;        // the user's session
  uint32_t ownPID = 0;
};

// What the page shows of a running watch.
struct RestartView {
  bool watching = false;
  std::vector<std::string> calmingNow;  // display names of the calmed processes, sorted
  util::MonoTime bootTime{};
};

// Timing rules.
inline constexpr util::Millis kWatchMaxUptime{660'000};  // a later program start watches nothing
inline constexpr util::Millis kSameBoot{120'000};        // boots closer than this are one
inline constexpr util::Millis kCalmFor{30'000};          // calm this long before ready
inline constexpr util::Millis kReadyNotBefore{45'000};   // never ready sooner after the boot
inline constexpr util::Millis kWatchLimit{720'000};      // the watch ends this long after the boot
inline constexpr double kCalmBelowCPU = 25;              // percent of the whole machine
inline constexpr double kCountedCPU = 2;                 // a process below this is not counted
inline constexpr double kBusyPercentSeconds = 60;        // busy during a start-up from this
inline constexpr size_t kBusyKept = 8;
inline constexpr size_t kRecordsKept = 12;
inline constexpr size_t kNamesInLog = 3;

class RestartWatch {
 public:
  explicit RestartWatch(RestartWatchSetup setup);
  RestartWatch(const RestartWatch&) = delete;
  RestartWatch& operator=(const RestartWatch&) = delete;

  // At program start, given the system's uptime: starts the watch when learning start-ups
  // is on, the system started at most 11 minutes ago and that start-up was not watched
  // already. True when it started.
  bool start(util::Millis uptime);
  // One step, once a tick; nothing when no watch runs.
  void update(const RestartTick& t);
  // A boost starts: every calmed process gets its priority back and nothing more is
  // calmed during this watch. Measuring goes on.
  void endStartupCalm();
  // The program ends (or the session does): the calmed processes get their priority back.
  void giveBack();

  bool running() const;
  RestartView view() const;
  // For tests and the benchmark.
  std::map<std::string, double> cpu() const;
  CalmedMap calmed() const;
  bool calmOff() const;

 private:
  struct Known {
    int64_t createTime = 0;
    std::string lower;  // lower-case name
    std::string alias;  // the name it is known under
    bool left = false;  // skipped by name or a system service
    // Kept per process so that a step makes no name lookups: its entries in cpu_ and
    // seenNames_ (map nodes stay put), and whether it is known as of knownVersion_.
    double* cpu = nullptr;
    std::string* seenName = nullptr;
    uint64_t knownAt = 0;
    bool known = false;
  };
  using LogLine = std::pair<std::string, std::string>;  // icon, text
  // The log is written after mu_ is released: it takes the App lock.
  void emit(const std::vector<LogLine>& lines);
  bool startLocked(util::Millis uptime);
  void updateLocked(const RestartTick& t);
  Known& knownProcess(const monitor::Proc& p);
  void finish(const std::map<std::string, std::string>& known, double readySec);
  void publishView();

  util::Clock& clock_;
  std::shared_ptr<StartupCalming> calmingOwner_;
  StartupCalming& calming_;
  StartupNames names_;
  RestartLog log_;
  NameJoin join_;
  std::function<bool(uint32_t, int64_t)> isService_;
  std::string system_;

  // Never held with the App lock (neither before nor after it); taken before the Booster's
  // and the settings' locks.
  mutable std::mutex mu_;
  std::vector<LogLine> logLater_;
  bool started_ = false;
  bool done_ = false;
  bool calmOff_ = false;
  util::MonoTime bootTime_{};
  std::map<std::string, double> cpu_;             // lower-case name -> percent-seconds
  std::map<std::string, std::string> seenNames_;  // lower-case name -> as seen
  std::optional<util::MonoTime> calmSince_;
  CalmedMap calmed_;
  std::optional<util::MonoTime> lastTick_;
  std::unordered_map<uint32_t, Known> processes_;  // by pid, checked against creation time
  std::map<std::string, std::string> lastKnown_;    // the start-up apps to calm, last step
  uint64_t knownVersion_ = 1;                       // changes with lastKnown_

  mutable std::mutex viewMu_;  // held only to copy the view
  RestartView view_;
};

// "Dec 17, 6:05 PM".
std::string restartDate(const util::LocalTime& t);

}  // namespace learn
