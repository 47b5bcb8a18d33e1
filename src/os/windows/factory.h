#pragma once
// The Windows implementations of the os interfaces, one by one (makePlatform builds
// them all; tests may build a single one, or two of the same).
#include <memory>

#include "os/appearance.h"
#include "os/counters.h"
#include "os/desktop.h"
#include "os/folders.h"
#include "os/gpu.h"
#include "os/install.h"
#include "os/instance.h"
#include "os/power.h"
#include "os/process_control.h"
#include "os/processes.h"
#include "os/programs.h"
#include "os/registry.h"
#include "os/shell.h"
#include "os/start_entry.h"
#include "os/system.h"
#include "os/tray.h"
#include "util/clock.h"

namespace os::win {

std::unique_ptr<Registry> makeRegistry();
std::unique_ptr<Programs> makePrograms();
std::unique_ptr<Shell> makeShell();
std::unique_ptr<System> makeSystem();
std::unique_ptr<Instance> makeInstance();
// The icon shares the control window with the Instance; retries sleep on the clock.
std::unique_ptr<Tray> makeTray(util::Clock& clock);
std::unique_ptr<Desktop> makeDesktop();
std::unique_ptr<Appearance> makeAppearance();
std::unique_ptr<Folders> makeFolders();
std::unique_ptr<StartEntry> makeStartEntry();
// Shortcuts are made by PowerShell through programs, which must outlive the result.
std::unique_ptr<Install> makeInstall(Programs& programs);

class PdhQuery;
// The machine's counters and the graphics counters share one PDH query (see
// PdhQuery::open; null when PDH is unavailable, which leaves their PDH figures empty).
// makeGpu adds its counters to the query, so it comes first.
std::unique_ptr<Counters> makeCounters(std::shared_ptr<PdhQuery> query);
std::unique_ptr<Gpu> makeGpu(std::shared_ptr<PdhQuery> query);
std::unique_ptr<Processes> makeProcesses();

std::unique_ptr<ProcessControl> makeProcessControl();
// programs runs powercfg and registry holds the graphics preferences; both must outlive
// the result.
std::unique_ptr<Power> makePower(Programs& programs, Registry& registry);

}  // namespace os::win
