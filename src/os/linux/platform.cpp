// Linux: the real platform, built once at start.
#include "os/platform.h"

#include <signal.h>

#include "os/linux/desktop.h"
#include "os/linux/instance.h"
#include "os/linux/monitoring.h"
#include "os/linux/power.h"
#include "os/linux/process_control.h"
#include "os/linux/programs.h"
#include "os/linux/registry.h"
#include "os/linux/shell.h"
#include "os/linux/system.h"
#include "os/linux/tray.h"

namespace os {

std::unique_ptr<Platform> makePlatform() {
  // Before any thread exists, so that every thread inherits the blocked quit signals
  // and only the control channel's task receives them.
  linux::blockQuitSignals();
  // A peer that closes a socket or pipe early must give us an error, not end the process.
  ::signal(SIGPIPE, SIG_IGN);

  auto p = std::make_unique<Platform>();
  p->registry = std::make_unique<linux::FileRegistry>();
  p->programs = std::make_unique<linux::LinuxPrograms>();
  p->shell = std::make_unique<linux::LinuxShell>();
  p->system = std::make_unique<linux::LinuxSystem>();
  p->instance = std::make_unique<linux::LinuxInstance>();
  p->counters = makeCounters();
  p->processes = makeProcesses();
  p->gpu = makeGpu();
  p->processControl = linux::makeProcessControl();
  p->power = linux::makePower();
  p->tray = linux::makeTray();
  p->desktop = linux::makeDesktop();
  return p;
}

}  // namespace os
