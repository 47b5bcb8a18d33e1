#pragma once
// Linux: one running copy per user through a lock file, a control socket that takes
// "show" and "endsession", the quit signals, and the published address file.
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "os/instance.h"
#include "os/linux/fd.h"

namespace os::lnx {

// Blocks SIGTERM, SIGINT and SIGHUP in the calling thread and so in every thread started
// from it afterwards; serveControl then receives them on its own task and calls the quit
// handler. Must run before the first thread starts (makePlatform calls it). Idempotent.
void blockQuitSignals();

// $XDG_RUNTIME_DIR/quorvane when that variable names an absolute folder owned by this
// user; else /tmp/quorvane-<uid>.
std::string defaultRuntimeFolder();

// The folder of the settings file ("Quorvane" in the user's configuration folder).
std::string defaultSettingsFolder();

struct InstanceOptions {
  std::string folder = defaultRuntimeFolder();
  // What one copy at a time must own: the settings. Its lock is held beside the one in
  // the runtime folder, so that copies started with different runtime folders (one
  // without XDG_RUNTIME_DIR) still never run side by side. Empty: no such lock.
  std::string settingsFolder = defaultSettingsFolder();
  // How long sendShow / sendEndSession wait for the running copy's "ok".
  std::chrono::milliseconds replyLimit{10000};
  // How long terminate waits after SIGTERM before SIGKILL, and again after that.
  std::chrono::milliseconds termGrace{2000};
};

class LinuxInstance final : public Instance {
 public:
  explicit LinuxInstance(InstanceOptions options = {});
  ~LinuxInstance() override;

  // Both locks, the settings folder's and the runtime folder's; false when another copy
  // holds either. False also when the runtime folder can't be used safely: it is a
  // symbolic link, is not owned by this user, or others may write in it. Forwarding
  // pages left there by an earlier run are removed once the lock is held.
  bool tryLock() override;
  std::optional<RunningCopy> findRunningCopy() override;
  bool sendShow() override;
  bool sendEndSession() override;
  // SIGTERM, up to termGrace for it to end, then SIGKILL; true when the process is gone.
  bool terminate(uint32_t pid) override;
  // Needs the lock. Serves control.sock to this user only; also takes the quit signals.
  bool serveControl(ControlHandlers handlers) override;
  // Writes url (and a newline) to <folder>/url, mode 0600; prints it on a terminal.
  void publishAddress(const std::string& url) override;
  // Removes the url file, the forwarding pages and, when serving, the control socket.
  void withdrawAddress() override;

  const std::string& folder() const { return options_.folder; }

  struct ServeState;

 private:
  bool openFolder();  // with mu_ held
  bool sendLine(const char* line);

  InstanceOptions options_;
  std::mutex mu_;
  UniqueFd folderFd_;
  UniqueFd lockFd_;
  UniqueFd settingsLockFd_;
  std::shared_ptr<ServeState> serve_;
  bool published_ = false;
};

}  // namespace os::lnx
