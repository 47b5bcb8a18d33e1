#pragma once
// An Installer over fakes: a system whose executable, drive types and labels the test
// sets, the copies in memory, a start entry, recorded program starts and a manual clock.
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

#include "fakes/fake_install.h"
#include "fakes/fake_programs.h"
#include "fakes/fake_start_entry.h"
#include "fakes/manual_clock.h"
#include "os/system.h"
#include "shell/install.h"
#include "util/paths.h"

namespace installrig {

class DriveSystem final : public os::System {
 public:
  std::string exe;
  std::map<std::string, int> types;  // root -> os::DriveType; others are fixed
  std::map<std::string, std::string> labels;

  bool isAdmin() override { return false; }
  std::string exePath() override { return exe; }
  int driveType(const std::string& root) override {
    auto it = types.find(root);
    return it == types.end() ? os::DriveNoRoot : it->second;
  }
  std::string volumeLabel(const std::string& root) override {
    auto it = labels.find(root);
    return it == labels.end() ? std::string() : it->second;
  }
  os::PowerStatus powerStatus() override { return {}; }
  uint32_t ownPid() override { return 1; }
};

// Paths as the running system joins them.
inline std::string join(const std::string& a, const std::string& b) {
  return util::pathText(util::fsPath(a) / util::fsPath(b));
}

struct Rig {
  DriveSystem system;
  fakes::FakeInstall install;
  fakes::FakeStartEntry entry;
  fakes::FakePrograms programs;
  fakes::ManualClock clock;
  std::mutex mu;
  std::condition_variable cv;
  int quits = 0;
  std::unique_ptr<shell::Installer> installer;

  Rig() {
    shell::InstallerSetup s;
    s.system = &system;
    s.install = &install;
    s.startEntry = &entry;
    s.programs = &programs;
    s.clock = &clock;
    s.iconPng = "PNG";
    s.windowClass = "quorvane-plus-big";
    s.startMenu = "the Start menu";
    s.quit = [this] {
      std::lock_guard lock(mu);
      ++quits;
      cv.notify_all();
    };
    installer = std::make_unique<shell::Installer>(std::move(s));
  }
  // Waits (generously) for the quit a task asks for.
  bool quitCalled() {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, std::chrono::seconds(10), [&] { return quits > 0; });
  }
};

}  // namespace installrig
