#pragma once
// Everything the program asks of the operating system, built once by main and handed
// to the subsystems. Tests build fakes of the same interfaces instead.
#include <memory>

#include "os/appearance.h"
#include "os/cleanup_files.h"
#include "os/connections.h"
#include "os/counters.h"
#include "os/desktop.h"
#include "os/drives.h"
#include "os/firewall.h"
#include "os/folders.h"
#include "os/gpu.h"
#include "os/http_client.h"
#include "os/install.h"
#include "os/instance.h"
#include "os/ollama_programs.h"
#include "os/power.h"
#include "os/process_control.h"
#include "os/processes.h"
#include "os/programs.h"
#include "os/registry.h"
#include "os/resolver.h"
#include "os/self_update.h"
#include "os/shell.h"
#include "os/start_entry.h"
#include "os/system.h"
#include "os/system_services.h"
#include "os/tracer.h"
#include "os/trash.h"
#include "os/tray.h"
#include "os/user_environment.h"

namespace os {

struct Platform {
  std::unique_ptr<Registry> registry;
  std::unique_ptr<Programs> programs;
  std::unique_ptr<Shell> shell;
  std::unique_ptr<System> system;
  std::unique_ptr<Instance> instance;
  // Monitoring: machine-wide counters, the process table, graphics adapters.
  std::unique_ptr<Counters> counters;
  std::unique_ptr<Processes> processes;
  std::unique_ptr<Gpu> gpu;
  // Boosting: other processes' scheduling, and the power settings.
  std::unique_ptr<ProcessControl> processControl;
  std::unique_ptr<Power> power;
  // Desktop presence: the icon next to the clock and the browser windows. Either may
  // be missing (no session bus, no display): the program then runs without it.
  std::unique_ptr<Tray> tray;
  std::unique_ptr<Desktop> desktop;
  // Every request the program makes to a peer (the local Ollama server, update files).
  std::unique_ptr<HttpClient> http;
  // The desktop's light or dark mode and wallpaper, for the page's theme.
  std::unique_ptr<Appearance> appearance;
  // Folder listings for the space map.
  std::unique_ptr<Folders> folders;
  // The TCP and UDP tables with each row's owning process.
  std::unique_ptr<Connections> connections;
  // Host names of addresses.
  std::unique_ptr<Resolver> resolver;
  // Route traces; missing where the system has no usable trace program.
  std::unique_ptr<Tracer> tracer;
  // Block rules in the system's firewall.
  std::unique_ptr<Firewall> firewall;
  // Local AI: the user's persistent environment (Ollama's speed settings) and Ollama's
  // own programs.
  std::unique_ptr<UserEnvironment> userEnvironment;
  std::unique_ptr<OllamaPrograms> ollamaPrograms;
  // The local drives and their speed test file.
  std::unique_ptr<Drives> drives;
  // Clean-up: the Recycle Bin / Trash, and the temporary and Downloads folders.
  std::unique_ptr<Trash> trash;
  std::unique_ptr<CleanupFiles> cleanupFiles;
  // The program's own copies and its start-at-sign-in entry.
  std::unique_ptr<Install> install;
  std::unique_ptr<StartEntry> startEntry;
  // Replacing the program's own file with an update, and starting the new copy.
  std::unique_ptr<SelfUpdate> selfUpdate;
  // Which processes are system services rather than the user's own.
  std::unique_ptr<SystemServices> systemServices;
};

// The real implementation of this build's operating system.
std::unique_ptr<Platform> makePlatform();

}  // namespace os
