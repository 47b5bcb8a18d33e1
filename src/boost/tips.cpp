/*
 * Turns a sample of the machine and a few system settings into tips for the Boost tab. tipsFor
 * gathers stats and hardware into TipFacts, and tipsFrom builds the list in a fixed order:
 * battery, then Windows settings and the vendor tip, then the model-size tip, which is always
 * present, then low disk space. readSystemTipSettings reads the two registry values beforehand; on
 * Linux or without a registry it leaves them empty.
 */
#include "boost/tips.h"

#include <cstring>

#include "os/basics.h"
#include "util/strings.h"

namespace boosting {

namespace {

// Multiplying a byte count by this gives binary gigabytes: 17179869184 bytes of RAM give 16.
constexpr double kGB = 9.313225746154785e-10;  // 2^-30
constexpr uint64_t kHwSchOn = 2;

const char* kGraphicsKey = "SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers";
const char* kGameBarKey = "Software\\Microsoft\\GameBar";

// Without a dedicated card the fit is judged from RAM alone, with 16 GB as the step between the
// two sizes. With one, it is judged from the main adapter's dedicated memory in steps below 7, 11
// and 17 GB. Example: 12 GB of VRAM is not below 11 but is below 17, so the 14B line.
std::string modelSizeTip(const TipFacts& f) {
  if (!f.dedicatedGPU) {
    const double ram = double(f.ramBytes) * kGB;
    return util::format(
        "No graphics card with its own memory: AI runs on the CPU. With %.0f GB of RAM, models up "
        "to about %s (Q4) are a good fit.",
        ram, ram < 16 ? "3–4B" : "7–8B");
  }
  const double v = double(f.mainDedicatedBytes) * kGB;
  if (v < 7)
    return util::format("With %.0f GB of VRAM, AI models up to about 3–4B (Q4) run fully on the graphics card.", v);
  if (v < 11)
    return util::format("With %.0f GB of VRAM, 7–8B AI models (Q4) run fully on the graphics card.", v);
  if (v < 17)
    return util::format("With %.0f GB of VRAM, AI models up to about 14B (Q4) run fully on the graphics card.", v);
  return util::format("With %.0f GB of VRAM, AI models up to about 30B (Q4) run fully on the graphics card.", v);
}

}  // namespace

TipSystem thisTipSystem() {
  // Any platform name other than "windows" counts as Linux.
  return std::strcmp(os::platformName(), "windows") == 0 ? TipSystem::Windows : TipSystem::Linux;
}

SystemTipSettings readSystemTipSettings(os::Registry* registry, TipSystem system) {
  SystemTipSettings s;
  s.system = system;
  // On Linux the program's registry file holds only its own values: nothing to ask.
  if (system != TipSystem::Windows || registry == nullptr) return s;
  // Each value stays empty when the registry does not have it.
  s.hwSchMode = registry->getNumber(os::RegRoot::LocalMachine, kGraphicsKey, "HwSchMode");
  s.autoGameMode = registry->getNumber(os::RegRoot::CurrentUser, kGameBarKey, "AutoGameModeEnabled");
  return s;
}

std::vector<std::string> tipsFrom(const TipFacts& f) {
  const bool windows = f.settings.system == TipSystem::Windows;
  std::vector<std::string> tips;
  if (f.onBattery)
    tips.push_back(windows ? "Plug in your charger – on battery Windows slows the CPU and graphics card down to save power."
                           : "Plug in your charger – on battery the PC slows the CPU and graphics card down to save power.");
  if (windows) {
    // A missing scheduling value reads as 0, so the tip shows unless the value is exactly
    // kHwSchOn.
    if (f.dedicatedGPU && f.settings.hwSchMode.value_or(0) != kHwSchOn)
      tips.push_back(
          "Turn on \"Hardware-accelerated GPU scheduling\" in Settings › System › Display › Graphics "
          "› Advanced graphics settings, then restart. It helps games, video and AI apps.");
    // Only an explicit 0 gives the Game Mode tip; a missing value gives none.
    if (f.settings.autoGameMode && *f.settings.autoGameMode == 0)
      tips.push_back(
          "Game Mode is off. Turn it on in Settings › Gaming › Game Mode – Windows then gives the "
          "app you're using more of the PC.");
    if (f.mainVendor == "NVIDIA")
      tips.push_back(
          "NVIDIA: in the NVIDIA Control Panel › Manage 3D settings, set \"Power management mode\" "
          "to \"Prefer maximum performance\" for your AI or video app.");
  }
  tips.push_back(modelSizeTip(f));
  const double freeGB = double(f.diskFreeBytes) * kGB;
  // The disk tip needs a readable drive and less than kLowDiskGB free: 15 GB free shows it, 20 GB
  // does not.
  if (f.diskKnown && freeGB < kLowDiskGB) {
    const char* why = windows ? "Windows needs room for its memory file"
                              : "Linux needs room for updates and temporary files";
    tips.push_back(util::format("Only %.0f GB is free on %s. %s – free some space in the Disk tab.",
                                freeGB, f.systemDrive.c_str(), why));
  }
  return tips;
}

std::vector<std::string> tipsFor(const monitor::SystemStats& stats, const monitor::Hardware& hw,
                                 const std::string& systemDrive, const SystemTipSettings& settings) {
  TipFacts f;
  f.settings = settings;
  f.onBattery = stats.OnBattery;
  f.ramBytes = hw.RAMBytes;
  f.dedicatedGPU = hw.hasDedicatedGPU();
  // Without a main adapter the vendor stays empty and the dedicated size stays 0, while
  // dedicatedGPU is still taken from hasDedicatedGPU.
  if (const monitor::GPUInfo* main = hw.mainGPU()) {
    f.mainVendor = main->Vendor;
    f.mainDedicatedBytes = main->DedicatedBytes;
  }
  // A drive that could not be asked reads as neither used nor free.
  f.diskKnown = stats.MainDiskUsed > 0 || stats.MainDiskFree > 0;
  f.diskFreeBytes = stats.MainDiskFree;
  f.systemDrive = systemDrive;
  return tipsFrom(f);
}

}  // namespace boosting
