#pragma once
// Where the program runs from, and its copies: installed on this PC (with its shortcuts)
// or put on a USB stick. The stick list is cached for 4 s because the page asks for it
// with every state document.
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/install.h"
#include "os/programs.h"
#include "os/start_entry.h"
#include "os/system.h"
#include "util/clock.h"
#include "util/json.h"
#include "util/subsystem.h"

namespace shell {

inline constexpr const char* kCompanionFile = "How to install.txt";
inline constexpr const char* kStickFolder = "Quorvane+";
inline constexpr const char* kStickGone = "That USB stick isn't there any more.";

// `stickInfo`: a removable drive a copy can go to. Letter is the drive letter ("E") or,
// where drives have none, the mount point ("/media/me/STICK").
struct StickInfo {
  std::string Letter;
  std::string Label;
};
util::json toJson(const StickInfo& s);

struct InstallerSetup {
  os::System* system = nullptr;
  os::Install* install = nullptr;
  os::StartEntry* startEntry = nullptr;
  os::Programs* programs = nullptr;
  util::Clock* clock = nullptr;
  std::string iconPng;      // the program's icon, for the shortcuts
  std::string windowClass;  // the big window's class, for the shortcuts
  // Ends the program with its windows closed (quitApp).
  std::function<void()> quit;
  // "the Start menu" / "the applications menu": where the installed copy shows up.
  std::string startMenu = "the Start menu";
};

class Installer {
 public:
  explicit Installer(InstallerSetup setup);

  // The drive the program runs from is removable.
  bool runningFromStick();
  std::string installDir();
  // The program runs from the install folder.
  bool installedOnPC();
  // The removable drives other than the running one (cached for 4 s).
  std::vector<StickInfo> usbSticks();
  // The state document's "install": "onStick", "stickName", "installed", "sticks".
  util::json installInfo();

  // Copies source to target through target + ".new", flushed, then one replacing
  // rename: target is either the old file or the whole new one. Empty, or the error.
  std::string copyFile(const std::string& source, const std::string& target);
  // Puts the program into folder (made with its parents): the copy's path, or the
  // error in error.
  std::string copyAppTo(const std::string& folder, std::string& error);
  void makeShortcuts(const std::string& exe);

  util::ActionResult installOnPC();
  util::ActionResult putOnStick(const std::string& letter);

  // The drive's name as texts show it: "E:" or the mount point.
  std::string driveText(const std::string& letter) const;

  InstallerSetup& setup() { return s_; }

 private:
  struct RunningDrive {
    std::string root;
    bool removable = false;
  };
  RunningDrive runningDrive();
  std::string letterOf(const std::string& root) const;
  std::string join(const std::string& folder, const std::string& name) const;
  bool samePath(const std::string& a, const std::string& b) const;
  // The root putOnStick may copy to for the user's text; empty when none.
  std::string stickRootFor(const std::string& letter);

  InstallerSetup s_;
  std::mutex mu_;  // the stick cache
  std::optional<util::MonoTime> takenAt_;
  std::vector<StickInfo> sticks_;
  std::vector<std::string> stickRoots_;
  util::json info_;
};

}  // namespace shell
