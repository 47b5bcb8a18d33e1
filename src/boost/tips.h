#pragma once
// Tips for the machine on the Boost tab: what the user could change for more speed, and
// how large an AI model fits. Windows' tips name its own settings, read from the
// registry; Linux has none of those settings, so its list holds only the tips true there.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "monitor/hardware.h"
#include "monitor/system_stats.h"
#include "os/registry.h"


namespace boosting {

enum class TipSystem { Windows, Linux };

// The system this build runs on.
TipSystem thisTipSystem();

// The system's own settings the tips speak of, read before the App lock is taken.
struct SystemTipSettings {
  TipSystem system = TipSystem::Linux;
  std::optional<uint64_t> hwSchMode;     // hardware-accelerated GPU scheduling (2 = on); none: missing
  std::optional<uint64_t> autoGameMode;  // Game Mode's switch (0 = off); none: missing
};

// Windows: the two registry values; Linux: nothing to read.
SystemTipSettings readSystemTipSettings(os::Registry* registry, TipSystem system);

// Everything the tips are made from.
struct TipFacts {
  SystemTipSettings settings;
  bool onBattery = false;
  uint64_t ramBytes = 0;
  bool dedicatedGPU = false;      // a graphics card with its own memory is the main adapter
  std::string mainVendor;         // "NVIDIA", "AMD", …; empty without an adapter
  uint64_t mainDedicatedBytes = 0;
  bool diskKnown = false;         // the system drive's space could be read
  uint64_t diskFreeBytes = 0;
  std::string systemDrive;        // "C:", "/"
};

// Below this much free space on the system drive (GB) the disk tip shows.
inline constexpr double kLowDiskGB = 20;

std::vector<std::string> tipsFrom(const TipFacts& f);

// The tips for this machine from its latest sample.
std::vector<std::string> tipsFor(const monitor::SystemStats& stats, const monitor::Hardware& hw,
                                 const std::string& systemDrive, const SystemTipSettings& settings);

}  // namespace boosting
