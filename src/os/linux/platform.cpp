// Linux: the real platform, built once at start.
#include "os/platform.h"

#include <signal.h>

#include "os/linux/connections.h"
#include "os/linux/drives.h"
#include "os/linux/factory.h"
#include "os/linux/firewall.h"
#include "os/linux/resolver.h"
#include "os/linux/start_entry.h"
#include "os/linux/self_update.h"
#include "os/linux/system_services.h"
#include "os/linux/tracer.h"
#include "os/linux/trash.h"
#include "os/linux/install.h"
#include "os/linux/instance.h"
#include "os/linux/ollama_programs.h"
#include "os/linux/user_environment.h"

namespace os {

std::unique_ptr<Platform> makePlatform() {
  // Before any thread exists, so that every thread inherits the blocked quit signals
  // and only the control channel's task receives them.
  lnx::blockQuitSignals();
  // A peer that closes a socket or pipe early must give us an error, not end the process.
  ::signal(SIGPIPE, SIG_IGN);

  auto p = std::make_unique<Platform>();
  p->registry = lnx::makeRegistry();
  p->programs = lnx::makePrograms();
  p->shell = lnx::makeShell();
  p->system = lnx::makeSystem();
  p->instance = lnx::makeInstance();
  p->counters = lnx::makeCounters();
  p->processes = lnx::makeProcesses();
  p->gpu = lnx::makeGpu();
  p->processControl = lnx::makeProcessControl();
  p->power = lnx::makePower();
  p->tray = lnx::makeTray();
  p->desktop = lnx::makeDesktop();
  p->http = makeHttpClient();
  p->appearance = lnx::makeAppearance(*p->programs);
  p->folders = lnx::makeFolders();
  p->connections = lnx::makeConnections();
  p->resolver = lnx::makeResolver();
  p->tracer = lnx::makeTracer();
  p->firewall = lnx::makeFirewall(*p->programs);
  p->userEnvironment = lnx::makeUserEnvironment();
  p->ollamaPrograms = lnx::makeOllamaPrograms();
  p->drives = lnx::makeDrives();
  p->trash = lnx::makeTrash();
  p->cleanupFiles = lnx::makeCleanupFiles();
  p->install = lnx::makeInstall();
  p->startEntry = lnx::makeStartEntry();
  p->selfUpdate = lnx::makeSelfUpdate();
  p->systemServices = lnx::makeSystemServices();
  return p;
}

}  // namespace os
