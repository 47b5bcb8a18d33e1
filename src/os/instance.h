#pragma once
// One running copy per user session: the lock that says "a copy runs", the channel by
// which another copy asks it to show itself or to end its boost, and (on Linux) the
// file that publishes the page's address to the user.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace os {

struct RunningCopy {
  uint32_t pid = 0;
  std::string path;  // its executable; empty when it can't be inspected
};

struct ControlHandlers {
  std::function<void()> show;        // another copy asks us to show the app window
  std::function<void()> endSession;  // end the boost: we are about to be replaced, or the session ends
  std::function<void()> quit;        // the system asks us to end (Linux: SIGTERM, SIGINT)
};

class Instance {
 public:
  virtual ~Instance() = default;
  // One attempt to take the session's single-instance lock; true when this process holds it.
  virtual bool tryLock() = 0;
  // The copy whose control channel is open, if any.
  virtual std::optional<RunningCopy> findRunningCopy() = 0;
  // Ask the running copy to show its window; true when its channel was found.
  virtual bool sendShow() = 0;
  // Ask the running copy to end its boost before it is replaced; true when sent.
  virtual bool sendEndSession() = 0;
  // Ends another process at once; true on success.
  virtual bool terminate(uint32_t pid) = 0;
  // Opens this copy's control channel and serves it on a task of its own.
  virtual bool serveControl(ControlHandlers handlers) = 0;
  // Makes the page's address known to the user (Linux: a private file, printed on a
  // terminal); removed again by withdrawAddress. Windows has nothing to do here.
  virtual void publishAddress(const std::string& url) = 0;
  virtual void withdrawAddress() = 0;
};

}  // namespace os
