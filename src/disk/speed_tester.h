#pragma once
// The one drive speed test queue of the program: drives are tested one at a time by a
// worker task, each by writing and reading a 512 MiB file with the cache bypassed.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "disk/drive.h"
#include "os/drives.h"
#include "settings/settings.h"
#include "util/clock.h"
#include "util/tasks.h"

namespace disk {

inline constexpr int64_t kTestBytes = 536870912;    // 512 MiB written and read
inline constexpr size_t kTestBlock = 8388608;       // in blocks of 8 MiB
inline constexpr size_t kTestBlockAlign = 4096;     // the block's alignment in memory
inline constexpr uint64_t kTestMinFree = 1610612736;  // 1.5 GiB free to start

// The failures of one test, as the user reads them.
inline constexpr char kNoSpace[] = "not enough free space to test";
inline constexpr char kCantWrite[] = "can't write to this drive";
inline constexpr char kWriteFailed[] = "writing failed";
inline constexpr char kReadFailed[] = "reading failed";
inline constexpr char kUnfinished[] = "the test didn't finish";

// What one test gave: the speeds, or the failure's text.
struct SpeedOutcome {
  bool ok = false;
  std::string error;
  app::SpeedResult result;
};

// The tester's fields as one copy, read under its lock.
struct TesterState {
  std::string testing;  // letter being tested; empty when idle
  std::string phase;    // "Writing" or "Reading"
  double progress = 0;  // 0 to 1 over the whole test
  std::vector<std::string> queue;
  std::map<std::string, std::string> lastErr;
};

class SpeedTester {
 public:
  // Stores a drive's new result under its key (through the settings lock).
  using SaveResult = std::function<void(const std::string& key, const app::SpeedResult&)>;
  // Starts the worker; the program's runs util::startTask.
  using StartWorker = std::function<void(std::function<void(const util::StopToken&)>)>;

  SpeedTester(os::Drives& drives, util::Clock& clock, SaveResult save,
              StartWorker start = StartWorker());
  ~SpeedTester();  // stops the worker between blocks and waits for it
  SpeedTester(const SpeedTester&) = delete;
  SpeedTester& operator=(const SpeedTester&) = delete;

  // Queues the letters that are neither being tested nor queued; starts the worker when
  // the tester was idle.
  void enqueue(const std::vector<std::string>& letters);
  TesterState state() const;
  // One test of the drive. A stop asked for ends it between blocks as unfinished.
  SpeedOutcome run(const Drive& drive, const util::StopToken& stop = util::StopToken());
  // True when the tester is idle before the deadline (tests).
  bool waitIdle(std::chrono::milliseconds deadline) const;

 private:
  void work(const util::StopToken& stop);
  void setProgress(const char* phase, double progress);

  os::Drives& drives_;
  util::Clock& clock_;
  SaveResult save_;
  StartWorker start_;

  mutable std::mutex mu;
  mutable std::condition_variable changed_;
  std::string testing;
  std::string phase;
  double progress = 0;
  std::deque<std::string> queue;
  std::map<std::string, std::string> lastErr;
  bool workerRunning_ = false;
  std::atomic<bool> closing_{false};  // the tester is going away
};

}  // namespace disk
