#pragma once
// The Linux implementations of the os interfaces, one by one (makePlatform builds them
// all; tests may build a single one, or two of the same). root is the folder that holds
// proc/ and sys/ ("/" on a real machine; tests hand in fixture trees).
#include <memory>
#include <string>

#include "os/appearance.h"
#include "os/counters.h"
#include "os/desktop.h"
#include "os/folders.h"
#include "os/gpu.h"
#include "os/instance.h"
#include "os/power.h"
#include "os/process_control.h"
#include "os/processes.h"
#include "os/programs.h"
#include "os/registry.h"
#include "os/shell.h"
#include "os/system.h"
#include "os/tray.h"

namespace os::lnx {

struct DesktopDirs;

std::unique_ptr<Registry> makeRegistry();
std::unique_ptr<Programs> makePrograms();
std::unique_ptr<Shell> makeShell();
std::unique_ptr<System> makeSystem();
std::unique_ptr<Instance> makeInstance();
std::unique_ptr<Tray> makeTray();
std::unique_ptr<Desktop> makeDesktop();
std::unique_ptr<Folders> makeFolders();

std::unique_ptr<Counters> makeCounters(const std::string& root = "/");
// NVML (NVIDIA's management library) is loaded with dlopen from nvmlLibrary when it is
// present; an empty name leaves it out.
std::unique_ptr<Gpu> makeGpu(const std::string& root = "/",
                             const std::string& nvmlLibrary = "libnvidia-ml.so.1");
// Program names and icons come from the user's desktop folders (userDesktopDirs) unless
// dirs names others.
std::unique_ptr<Processes> makeProcesses(const std::string& root = "/");
std::unique_ptr<Processes> makeProcesses(const std::string& root, DesktopDirs dirs);

std::unique_ptr<ProcessControl> makeProcessControl();
// Asks the desktop through programs (gsettings) as well as the session bus.
std::unique_ptr<Appearance> makeAppearance(Programs& programs);
std::unique_ptr<Power> makePower();

}  // namespace os::lnx
