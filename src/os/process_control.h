#pragma once
// Changing how other processes are scheduled: priority and efficiency mode. Every
// change is reversible: a process's priority is first read as a saved state, and the
// same state is handed back to put it as it was.
#include <cstdint>
#include <optional>
#include <string>

namespace os {

// The priority classes the program asks for (Windows' own values).
inline constexpr uint32_t kPriorityIdle = 0x40;
inline constexpr uint32_t kPriorityNormal = 0x20;
inline constexpr uint32_t kPriorityBelowNormal = 0x4000;
inline constexpr uint32_t kPriorityHigh = 0x80;
inline constexpr uint32_t kPriorityRealtime = 0x100;

// Efficiency mode: forced on, forced off, or left to the system again.
enum class Efficiency { Default, On, Off };

class ProcessControl {
 public:
  virtual ~ProcessControl() = default;
  // createTime (100-nanosecond units, as the process table gives it) names the one
  // process meant: it is compared with the live process at the moment of the call, and a
  // pid that now belongs to another process is neither read nor changed. 0 takes
  // whichever process has the pid.
  //
  // The process's priority as a saved state that setPriority accepts back; none when it
  // can't be read. On Windows it is the priority class itself.
  virtual std::optional<uint32_t> getPriority(uint32_t pid, int64_t createTime = 0) = 0;
  // Sets a priority class (or a state from getPriority; 0 leaves the priority alone)
  // and the efficiency mode. True when the priority part succeeded.
  virtual bool setPriority(uint32_t pid, uint32_t priority, Efficiency efficiency,
                           int64_t createTime = 0) = 0;
  // Whether a state from getPriority is high or realtime, which is never lowered.
  virtual bool isRaised(uint32_t saved) = 0;
  // Why a raise was refused, for the log: what the program lacks to raise a priority.
  virtual std::string raiseRefusedText() = 0;
  // At start-up: puts back what a run that ended abruptly left changed on processes that
  // still run, from the record kept while it ran, and clears the record. The number of
  // processes put back.
  virtual int restoreAfterCrash() = 0;
  // The session whose applications count when it is not the program's own (Linux, run as
  // root: the desktop user's); 0 = the program's own session.
  virtual uint32_t desktopSession() = 0;
  // The process that owns the foreground window; 0 when there is none.
  virtual uint32_t foregroundPID() = 0;
};

}  // namespace os
