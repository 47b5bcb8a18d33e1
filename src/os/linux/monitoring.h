#pragma once
// The Linux monitoring backends. root is the folder that holds proc/ and sys/ ("/" on a
// real machine; tests hand in fixture trees), always ending in '/'.
#include <memory>
#include <string>
#include <vector>

#include "os/counters.h"
#include "os/gpu.h"
#include "os/processes.h"
#include "os/system.h"

namespace os {

std::unique_ptr<Counters> makeCounters(const std::string& root = "/");

// Where program descriptions and icons are looked up: the XDG data folders (each holding
// applications/, icons/ and pixmaps/) in order of precedence, and the folders of PATH.
struct DesktopDirs {
  std::vector<std::string> dataDirs;
  std::vector<std::string> pathDirs;
};
// The user's: $XDG_DATA_HOME (~/.local/share), then $XDG_DATA_DIRS (/usr/local/share,
// /usr/share), and $PATH.
DesktopDirs userDesktopDirs();

std::unique_ptr<Processes> makeProcesses(const std::string& root = "/");
std::unique_ptr<Processes> makeProcesses(const std::string& root, DesktopDirs dirs);

// NVML (NVIDIA's management library) is loaded with dlopen from nvmlLibrary when it is
// present; an empty name leaves it out.
std::unique_ptr<Gpu> makeGpu(const std::string& root = "/",
                             const std::string& nvmlLibrary = "libnvidia-ml.so.1");

// The power state from root/sys/class/power_supply: the one reading behind both the
// counters' and os::System's powerStatus.
PowerStatus readPowerStatus(const std::string& root = "/");

}  // namespace os
