/*
 * Installer works out which drive the running program came from and lists the other removable
 * drives as copy targets. It copies the program file into the install folder or a stick folder by
 * writing beside the target and then replacing it. installInfo rebuilds, under mu_, a cache of the
 * state document together with two parallel lists, sticks_ and stickRoots_, and reuses it for
 * kStickCacheFor. usbSticks and stickRootFor read that cache, so each calls installInfo before
 * taking mu_; std::mutex is not recursive, so locking first would deadlock. installOnPC starts the
 * installed copy and then quits this one after a short delay.
 */
#include "shell/install.h"

#include <filesystem>

#include "util/paths.h"
#include "util/strings.h"
#include "util/tasks.h"

namespace shell {

namespace {

// While now − takenAt_ is under 4000 ms, installInfo returns info_ unchanged, and usbSticks
// returns sticks_ unchanged, without asking the system again.
constexpr util::Millis kStickCacheFor{4000};
// The reply reaches the page before this copy ends.
constexpr util::Millis kQuitAfterInstall{400};

// Takes the parent path, so "/opt/q/quorvane" gives "/opt/q".
std::string folderOf(const std::string& path) {
  return util::pathText(util::fsPath(path).parent_path());
}

util::ActionResult result(bool ok, std::string message) { return {ok, std::move(message)}; }

}  // namespace

util::json toJson(const StickInfo& s) { return {{"letter", s.Letter}, {"label", s.Label}}; }

Installer::Installer(InstallerSetup setup) : s_(std::move(setup)) {}

std::string Installer::join(const std::string& folder, const std::string& name) const {
  return util::pathText(util::fsPath(folder) / util::fsPath(name));
}

// An empty side never matches, so an unknown exe or running root never counts as the same path.
// Both sides are normalised and lose trailing separators; on drive-letter systems they are also
// lower-cased, so "C:\Prog\Q\" equals "c:\prog\q".
bool Installer::samePath(const std::string& a, const std::string& b) const {
  if (a.empty() || b.empty()) return false;
  auto cleaned = [this](const std::string& p) {
    std::string s = util::pathText(util::fsPath(p).lexically_normal());
    while (s.size() > 1 && (s.back() == '/' || s.back() == '\\')) s.pop_back();
    return s_.install->driveLetters() ? util::lower(s) : s;
  };
  return cleaned(a) == cleaned(b);
}

// With drive letters, "E:\" gives "E"; otherwise the root itself, a mount point, serves as the
// letter.
std::string Installer::letterOf(const std::string& root) const {
  return s_.install->driveLetters() ? root.substr(0, 1) : root;
}

std::string Installer::driveText(const std::string& letter) const {
  return s_.install->driveLetters() ? letter + ":" : letter;
}

Installer::RunningDrive Installer::runningDrive() {
  RunningDrive d;
  const std::string exe = s_.system->exePath();
  if (exe.empty()) return d;
  // An unknown exe leaves root empty, so removable stays false.
  d.root = s_.install->driveRootOf(exe);
  d.removable = !d.root.empty() && s_.system->driveType(d.root) == os::DriveRemovable;
  return d;
}

bool Installer::runningFromStick() { return runningDrive().removable; }

std::string Installer::installDir() { return s_.install->installDir(); }

bool Installer::installedOnPC() {
  const std::string exe = s_.system->exePath();
  return !exe.empty() && samePath(folderOf(exe), installDir());
}

// installInfo runs first, without mu_ held, to refresh the cache; the copy is then taken under the
// lock.
std::vector<StickInfo> Installer::usbSticks() {
  installInfo();
  std::lock_guard lock(mu_);
  return sticks_;
}

// mu_ is held through the whole rebuild, so a caller that arrives during it waits and then finds
// the cache fresh.
util::json Installer::installInfo() {
  std::lock_guard lock(mu_);
  const util::MonoTime now = s_.clock->monotonic();
  if (takenAt_ && now - *takenAt_ < kStickCacheFor) return info_;

  const RunningDrive running = runningDrive();
  std::vector<StickInfo> sticks;
  std::vector<std::string> roots;
  for (const std::string& root : s_.install->stickRoots()) {
    // The drive the program runs from is never offered as a target.
    if (samePath(root, running.root)) continue;
    if (s_.system->driveType(root) != os::DriveRemovable) continue;
    std::string label = s_.system->volumeLabel(root);
    // A card reader without a card.
    if (label.empty() && !s_.install->rootPresent(root)) continue;
    // Both lists grow together, so sticks_[i] belongs to stickRoots_[i]; stickRootFor depends on
    // this.
    sticks.push_back({letterOf(root), std::move(label)});
    roots.push_back(root);
  }

  util::json list = util::json::array();
  for (const auto& s : sticks) list.push_back(toJson(s));
  std::string runningName;
  // For label "MYSTICK" and root "E:\" this gives "MYSTICK (E:)". With no label, trim leaves
  // "(E:)".
  if (!running.root.empty()) {
    runningName = util::trim(s_.system->volumeLabel(running.root) + " (" +
                             driveText(letterOf(running.root)) + ")");
  }
  const std::string exe = s_.system->exePath();
  info_ = {{"onStick", running.removable},
           {"stickName", runningName},
           {"installed", !exe.empty() && samePath(folderOf(exe), installDir())},
           {"sticks", std::move(list)}};
  sticks_ = std::move(sticks);
  stickRoots_ = std::move(roots);
  takenAt_ = now;
  return info_;
}

// Returns an empty string on success. On any failure the ".new" file is removed and the first
// error is returned.
std::string Installer::copyFile(const std::string& source, const std::string& target) {
  const std::string fresh = target + ".new";
  std::string error = s_.install->copyFlushed(source, fresh);
  if (error.empty()) error = s_.install->replace(fresh, target);
  // The old target stays whole until the new one is complete; no half copy is left.
  if (!error.empty()) s_.install->removeFile(fresh);
  return error;
}

// On failure it returns an empty string and sets error. When the running file already is the
// target, as in the installed copy, nothing is copied.
std::string Installer::copyAppTo(const std::string& folder, std::string& error) {
  error = s_.install->makeFolders(folder);
  if (!error.empty()) return {};
  const std::string target = join(folder, s_.install->programFileName());
  const std::string exe = s_.system->exePath();
  if (exe.empty()) {
    error = "the program's own file can't be found";
    return {};
  }
  if (samePath(exe, target)) return target;
  error = copyFile(exe, target);
  if (!error.empty()) return {};
  // The note travels with copies on sticks; the folder of programs on Linux gets none.
  const std::string companion = join(folderOf(exe), kCompanionFile);
  // With drive letters the note is always copied; elsewhere it is copied unless the folder is the
  // install folder. A failed note copy does not fail the program copy.
  if ((s_.install->driveLetters() || !samePath(folder, installDir())) &&
      s_.install->fileExists(companion))
    copyFile(companion, join(folder, kCompanionFile));
  return target;
}

void Installer::makeShortcuts(const std::string& exe) {
  s_.install->makeShortcuts(exe, s_.iconPng, s_.windowClass);
}

util::ActionResult Installer::installOnPC() {
  if (installedOnPC()) return result(true, "Quorvane+ is already installed on this PC.");
  const std::string dir = installDir();
  std::string error = dir.empty() ? "the system names no folder for programs" : std::string();
  std::string copy;
  if (error.empty()) copy = copyAppTo(dir, error);
  if (!error.empty()) return result(false, "Couldn't install it on this PC: " + error);
  makeShortcuts(copy);
  // The new copy is told it was just installed. Only after it starts does this process schedule
  // its own quit.
  error = s_.programs ? s_.programs->startDetached(copy, {"--after-install"})
                      : std::string("programs can't be started");
  if (!error.empty()) return result(false, "Installed, but couldn't start it: " + error);
  util::Clock* clock = s_.clock;
  std::function<void()> quit = s_.quit;
  // clock and quit are captured by value, so the task uses only its own copies of them.
  util::startTask("quit after install", [clock, quit] {
    clock->sleep(kQuitAfterInstall);
    if (quit) quit();
  });
  return result(true, "Installed on this PC – it's in " + s_.startMenu + " and on the desktop.");
}

// With drive letters any single letter is accepted, for example " e " becomes "E:\", and anything
// else gives an empty string. On other systems the text must exactly match a cached mount point.
std::string Installer::stickRootFor(const std::string& letter) {
  if (s_.install->driveLetters()) {
    const std::string t = util::trim(letter);
    if (t.size() != 1) return {};
    char c = t[0];
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') return {};
    return std::string(1, c) + ":\\";
  }
  // Mount points are taken only as listed: no other folder of the machine is written.
  installInfo();
  std::lock_guard lock(mu_);
  for (size_t i = 0; i < sticks_.size(); ++i)
    if (sticks_[i].Letter == letter) return stickRoots_[i];
  return {};
}

util::ActionResult Installer::putOnStick(const std::string& letter) {
  const std::string root = stickRootFor(letter);
  // The drive type is checked again because the cached list can be up to 4 s old.
  if (root.empty() || s_.system->driveType(root) != os::DriveRemovable)
    return result(false, kStickGone);
  std::string error;
  // The copy goes into a "Quorvane+" folder at the stick's root.
  copyAppTo(join(root, kStickFolder), error);
  if (!error.empty()) return result(false, "Couldn't copy it to the USB stick: " + error);
  return result(true, "Done – Quorvane+ is on the USB stick (" + driveText(letterOf(root)) +
                          "). Plug it into any PC and open \"" + s_.install->programFileName() +
                          "\" in the Quorvane+ folder.");
}

}  // namespace shell
