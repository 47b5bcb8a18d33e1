// The Windows platform: every os interface, built once at start-up.
#include "os/platform.h"

#include "os/windows/connections.h"
#include "os/windows/drives.h"
#include "os/windows/factory.h"
#include "os/windows/firewall.h"
#include "os/windows/resolver.h"
#include "os/windows/self_update.h"
#include "os/windows/system_services.h"
#include "os/windows/tracer.h"
#include "os/windows/trash.h"
#include "os/windows/ollama_programs.h"
#include "os/windows/pdh_query.h"
#include "os/windows/user_environment.h"

namespace os {

// Fills each field from its own factory. power, ollamaPrograms and install take parts built above
// them, so those parts must be created first.
std::unique_ptr<Platform> makePlatform() {
  auto p = std::make_unique<Platform>();
  p->registry = win::makeRegistry();
  p->programs = win::makePrograms();
  p->shell = win::makeShell();
  p->system = win::makeSystem();
  p->instance = win::makeInstance();
  // One query for all counters: one collection per sample serves them all.
  auto query = win::PdhQuery::open();
  p->gpu = win::makeGpu(query);
  p->counters = win::makeCounters(query);
  p->processes = win::makeProcesses();
  p->processControl = win::makeProcessControl();
  // Takes programs and registry by reference. Both are held in fields of the same Platform, so
  // they exist as long as p does.
  p->power = win::makePower(*p->programs, *p->registry);
  p->tray = win::makeTray(util::systemClock());
  p->desktop = win::makeDesktop();
  p->http = makeHttpClient();
  p->appearance = win::makeAppearance();
  p->folders = win::makeFolders();
  p->connections = win::makeConnections();
  p->resolver = win::makeResolver();
  p->tracer = win::makeTracer();
  p->firewall = win::makeFirewall();
  p->userEnvironment = win::makeUserEnvironment();
  p->ollamaPrograms = win::makeOllamaPrograms(*p->programs);
  p->drives = win::makeDrives();
  p->trash = win::makeTrash();
  p->cleanupFiles = win::makeCleanupFiles();
  p->install = win::makeInstall(*p->programs);
  p->startEntry = win::makeStartEntry();
  p->selfUpdate = win::makeSelfUpdate();
  p->systemServices = win::makeSystemServices();
  return p;
}

}  // namespace os
