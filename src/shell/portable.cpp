#include "shell/portable.h"

#include "shell/start_with_system.h"

namespace shell {

bool stickPulled(os::Install& install, const std::string& exe, const std::string& root) {
  return !install.fileExists(exe) && !install.rootPresent(root);
}

void watchStick(os::Install& install, util::Clock& clock, const std::string& exe,
                const std::string& root, const std::function<void()>& quit,
                const util::StopToken& stop) {
  while (!stop.stopRequested()) {
    clock.sleep(kStickCheckPeriod);
    if (stop.stopRequested()) return;
    if (stickPulled(install, exe, root)) {
      if (quit) quit();
      return;
    }
  }
}

bool startPortable(Installer& installer) {
  InstallerSetup& s = installer.setup();
  if (!installer.runningFromStick()) return false;
  // A copy on a stick never starts with the system.
  if (startWithSystemOn(s.startEntry)) s.startEntry->remove();
  const std::string exe = s.system->exePath();
  const std::string root = s.install->driveRootOf(exe);
  os::Install* install = s.install;
  util::Clock* clock = s.clock;
  std::function<void()> quit = s.quit;
  // Not stopped at quit: it holds nothing, and the process may end around it.
  util::startTask("stick watch", [install, clock, exe, root, quit] {
    watchStick(*install, *clock, exe, root, quit, util::StopToken());
  });
  return true;
}

}  // namespace shell
