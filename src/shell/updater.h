#pragma once
// Signed self-updates and the new version's notes. A check fetches the manifest and its
// signature; a newer release is downloaded beside the program, checked against the
// manifest's size and SHA-256, its program taken out of the archive and swapped in for the
// running one, and the new copy started. Nothing of the running program changes until
// every check passed, and a failure leaves the old program in place.
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "os/http_client.h"
#include "os/registry.h"
#include "os/self_update.h"
#include "shell/update_config.h"
#include "shell/update_manifest.h"
#include "util/clock.h"
#include "util/json.h"

namespace shell {

inline constexpr char kUpdateChecked[] = "UpdateChecked";
inline constexpr char kLastRunVersion[] = "LastRunVersion";

struct UpdaterSetup {
  UpdaterConfig config;
  std::string version;      // this program's, "3.71"
  std::string systemName;   // "Windows", "Linux": in the User-Agent and the manifest's error
  std::string releaseKey;   // the manifest's key for this build
  std::string programName;  // the program's name inside the archive
  std::string exePath;      // the running program's file
  os::HttpClient* http = nullptr;
  os::Registry* registry = nullptr;
  os::SelfUpdate* self = nullptr;
  util::Clock* clock = nullptr;
  std::function<bool()> autoUpdateOn;
  std::function<bool()> boostActive;
  std::function<void(const std::string& title, const std::string& text)> balloon;
  std::function<void()> quit;  // ends this program after the new copy started
  std::function<void(std::string name, std::function<void()> job)> startTask;
};

struct FetchResult {
  std::optional<updateRelease> release;
  std::string error;  // when there is no release
};

class Updater {
 public:
  explicit Updater(UpdaterSetup setup);

  // Start-up: the what's-new check, the left-over ".old" removed, the periodic task.
  void startUpdater();
  // One check; asked says whether the user asked for it.
  void checkForUpdate(bool asked);
  FetchResult fetchUpdate();
  // Downloads, checks and installs; the error text, or (after quitting) none.
  std::optional<std::string> installUpdate(const updateRelease& release);

  util::json updateInfo();
  util::json whatsNewInfo();
  void whatsNewSeen();
  void setUpdStatus(const std::string& text);

  // The periodic task's parts: the wait before the first check, and one check followed
  // by the wait before the next.
  void firstWait();
  void loopStep();
  // The what's-new rule read from and written to the registry; true when this start
  // follows an update.
  bool afterUpdate();
  // The what's-new task's body (after its first wait).
  void fetchWhatsNew();

  const UpdaterConfig& config() const { return s_.config; }
  std::string newPath() const { return s_.exePath + ".new"; }
  std::string oldPath() const { return s_.exePath + ".old"; }
  std::string downloadPath() const { return s_.exePath + ".download"; }

 private:
  std::optional<std::string> get(const std::string& url, std::string& body);
  std::optional<std::string> replaceProgram(const updateRelease& release);
  void startTask(std::string name, std::function<void()> job);

  UpdaterSetup s_;
  std::mutex statusMu_;
  std::string status_;
  bool working_ = false;
  std::optional<updateRelease> available_;
  std::mutex notesMu_;
  std::optional<std::string> notes_;
};

}  // namespace shell
