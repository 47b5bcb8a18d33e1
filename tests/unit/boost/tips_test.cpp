/*
 * Checks tipsFrom, which turns a TipFacts record into an ordered list of advice texts, and
 * readSystemTipSettings, which fills the settings part from a registry. windowsFacts builds a
 * machine for which only the model-size tip applies. linuxFacts is the same machine with default
 * settings. Each test changes a few facts and compares the whole list. The full Windows order is
 * battery, scheduling, Game Mode, the NVIDIA tip, model size, then disk space.
 */
#include "boost/tips.h"

#include <gtest/gtest.h>

#include "fakes/fake_registry.h"

namespace {

using boosting::TipFacts;
using boosting::TipSystem;

// One gibibyte; the tests scale sizes with it, and the tips print them as whole GB.
constexpr uint64_t GiB = uint64_t(1) << 30;

// The battery tip's wording differs between Windows and Linux; both constants are matched exactly.
const char* const kBattery =
    "Plug in your charger – on battery Windows slows the CPU and graphics card down to save power.";
const char* const kBatteryLinux =
    "Plug in your charger – on battery the PC slows the CPU and graphics card down to save power.";
const char* const kScheduling =
    "Turn on \"Hardware-accelerated GPU scheduling\" in Settings › System › Display › Graphics › "
    "Advanced graphics settings, then restart. It helps games, video and AI apps.";
const char* const kGameMode =
    "Game Mode is off. Turn it on in Settings › Gaming › Game Mode – Windows then gives the app "
    "you're using more of the PC.";
const char* const kNvidia =
    "NVIDIA: in the NVIDIA Control Panel › Manage 3D settings, set \"Power management mode\" to "
    "\"Prefer maximum performance\" for your AI or video app.";

// A machine with an 8 GB graphics card, plenty of disk, on mains.
TipFacts windowsFacts() {
  TipFacts f;
  f.settings.system = TipSystem::Windows;
  // A HwSchMode of 2 is the only value that suppresses the scheduling tip, as the cases below
  // show. autoGameMode is left unset, which gives no Game Mode tip.
  f.settings.hwSchMode = 2;
  f.ramBytes = 32 * GiB;
  f.dedicatedGPU = true;
  // Only an NVIDIA main vendor adds the vendor tip, so AMD keeps it out.
  f.mainVendor = "AMD";
  f.mainDedicatedBytes = 8 * GiB;
  f.diskKnown = true;
  f.diskFreeBytes = 200 * GiB;
  f.systemDrive = "C:";
  return f;
}

TipFacts linuxFacts() {
  TipFacts f = windowsFacts();
  // Default settings are what the tests use for Linux, and the drive root changes to match.
  f.settings = {};
  f.systemDrive = "/";
  return f;
}

const std::string kVram8 = "With 8 GB of VRAM, 7–8B AI models (Q4) run fully on the graphics card.";

// 12.4 GiB free is shown as 12 GB, and every applicable Windows tip appears once, in a fixed
// order.
TEST(Tips, WindowsListsEveryTipThatAppliesInOrder) {
  TipFacts f = windowsFacts();
  f.onBattery = true;
  f.settings.hwSchMode.reset();
  f.settings.autoGameMode = 0;
  f.mainVendor = "NVIDIA";
  f.diskFreeBytes = uint64_t(12.4 * double(GiB));
  EXPECT_EQ(boosting::tipsFrom(f),
            (std::vector<std::string>{
                kBattery, kScheduling, kGameMode, kNvidia, kVram8,
                "Only 12 GB is free on C:. Windows needs room for its memory file – free some "
                "space in the Disk tab."}));
}

// The scheduling tip shows unless HwSchMode is 2, whether the value is missing, 1 or 0, and only
// with a dedicated card. The Game Mode tip shows only when AutoGameModeEnabled is exactly 0.
TEST(Tips, WindowsSettingsTipsFollowTheirRegistryValues) {
  struct Case {
    std::optional<uint64_t> hwSch, gameMode;
    bool dedicated;
    std::vector<std::string> extra;  // tips before the model-size tip
  } cases[] = {
      {2, std::nullopt, true, {}},
      {std::nullopt, std::nullopt, true, {kScheduling}},
      {1, std::nullopt, true, {kScheduling}},
      {0, 1, true, {kScheduling}},
      {2, 0, true, {kGameMode}},
      // Scheduling matters only for a graphics card of its own.
      {std::nullopt, 0, false, {kGameMode}},
  };
  for (const auto& c : cases) {
    TipFacts f = windowsFacts();
    f.settings.hwSchMode = c.hwSch;
    f.settings.autoGameMode = c.gameMode;
    f.dedicatedGPU = c.dedicated;
    auto tips = boosting::tipsFrom(f);
    // The model-size tip always comes last. So the list is one longer than the expected extras,
    // and pop_back removes it before comparing.
    ASSERT_EQ(tips.size(), c.extra.size() + 1);
    tips.pop_back();
    EXPECT_EQ(tips, c.extra);
  }
}

// On Linux the registry-like settings and the NVIDIA tip are ignored. Only battery, model size and
// disk apply, with Linux wording.
TEST(Tips, LinuxGivesOnlyTheTipsTrueThere) {
  TipFacts f = linuxFacts();
  f.onBattery = true;
  f.mainVendor = "NVIDIA";
  f.diskFreeBytes = 5 * GiB;
  // Even values that look like Windows' settings do not count on Linux.
  f.settings.hwSchMode = 0;
  f.settings.autoGameMode = 0;
  EXPECT_EQ(boosting::tipsFrom(f),
            (std::vector<std::string>{
                kBatteryLinux, kVram8,
                "Only 5 GB is free on /. Linux needs room for updates and temporary files – free "
                "some space in the Disk tab."}));
}

// Thresholds use the raw byte count, while the text rounds it. 15.9 GB of RAM prints as 16 GB yet
// falls below the 16 GB line to 3–4B, and 6.99 GB of VRAM prints as 7 GB but stays at 3–4B. VRAM
// bands: below 7 GB 3–4B, from 7 GB 7–8B, by 11 GB 14B, from 17 GB 30B.
TEST(Tips, ModelSizeFollowsTheMemoryTheModelWouldUse) {
  struct Case {
    bool dedicated;
    double ramGB, vramGB;
    const char* tip;
  } cases[] = {
      {false, 16, 0, "No graphics card with its own memory: AI runs on the CPU. With 16 GB of RAM, models up to about 7–8B (Q4) are a good fit."},
      {false, 15.9, 0, "No graphics card with its own memory: AI runs on the CPU. With 16 GB of RAM, models up to about 3–4B (Q4) are a good fit."},
      {false, 8, 0, "No graphics card with its own memory: AI runs on the CPU. With 8 GB of RAM, models up to about 3–4B (Q4) are a good fit."},
      {true, 32, 4, "With 4 GB of VRAM, AI models up to about 3–4B (Q4) run fully on the graphics card."},
      {true, 32, 6.99, "With 7 GB of VRAM, AI models up to about 3–4B (Q4) run fully on the graphics card."},
      {true, 32, 7, "With 7 GB of VRAM, 7–8B AI models (Q4) run fully on the graphics card."},
      {true, 32, 8, "With 8 GB of VRAM, 7–8B AI models (Q4) run fully on the graphics card."},
      {true, 32, 11, "With 11 GB of VRAM, AI models up to about 14B (Q4) run fully on the graphics card."},
      {true, 32, 16.9, "With 17 GB of VRAM, AI models up to about 14B (Q4) run fully on the graphics card."},
      {true, 32, 17, "With 17 GB of VRAM, AI models up to about 30B (Q4) run fully on the graphics card."},
      {true, 32, 24, "With 24 GB of VRAM, AI models up to about 30B (Q4) run fully on the graphics card."},
  };
  // Both systems must give the same single tip, because neither base machine triggers any other.
  for (TipSystem system : {TipSystem::Windows, TipSystem::Linux}) {
    for (const auto& c : cases) {
      TipFacts f = system == TipSystem::Windows ? windowsFacts() : linuxFacts();
      f.dedicatedGPU = c.dedicated;
      // The conversion truncates to whole bytes, so 15.9 GB lands just below 16 GiB.
      f.ramBytes = uint64_t(c.ramGB * double(GiB));
      f.mainDedicatedBytes = uint64_t(c.vramGB * double(GiB));
      EXPECT_EQ(boosting::tipsFrom(f), std::vector<std::string>{c.tip}) << c.tip;
    }
  }
}

// The disk tip needs a known drive with less than 20 GiB free. Exactly 20 gives none, 19.99 prints
// as 20 GB, 0.4 prints as 0 GB, and an unknown drive gives none even at 0.
TEST(Tips, DiskTipBelowTwentyGigabytesOfAKnownDrive) {
  struct Case {
    double freeGB;
    bool known;
    const char* tip;  // nullptr: none
  } cases[] = {
      {20, true, nullptr},
      {19.99, true, "Only 20 GB is free on C:. Windows needs room for its memory file – free some space in the Disk tab."},
      {0.4, true, "Only 0 GB is free on C:. Windows needs room for its memory file – free some space in the Disk tab."},
      {0, false, nullptr},
  };
  for (const auto& c : cases) {
    TipFacts f = windowsFacts();
    f.diskKnown = c.known;
    f.diskFreeBytes = uint64_t(c.freeGB * double(GiB));
    auto tips = boosting::tipsFrom(f);
    if (!c.tip) {
      EXPECT_EQ(tips, std::vector<std::string>{kVram8}) << c.freeGB;
    } else {
      EXPECT_EQ(tips, (std::vector<std::string>{kVram8, c.tip})) << c.freeGB;
    }
  }
}

// The fake registry is keyed by root, key path and value name. On Windows the two values are read,
// on Linux none are, and a null registry yields empty settings.
TEST(TipSettings, WindowsReadsTheTwoValuesLinuxReadsNothing) {
  fakes::FakeRegistry reg;
  reg.numbers[{os::RegRoot::LocalMachine, "SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers", "HwSchMode"}] = 2;
  reg.numbers[{os::RegRoot::CurrentUser, "Software\\Microsoft\\GameBar", "AutoGameModeEnabled"}] = 0;

  auto win = boosting::readSystemTipSettings(&reg, TipSystem::Windows);
  EXPECT_EQ(win.system, TipSystem::Windows);
  EXPECT_EQ(win.hwSchMode, 2u);
  EXPECT_EQ(win.autoGameMode, 0u);

  // reads is reset so the count below covers only the Linux call.
  reg.reads = 0;
  auto lin = boosting::readSystemTipSettings(&reg, TipSystem::Linux);
  EXPECT_EQ(lin.system, TipSystem::Linux);
  EXPECT_FALSE(lin.hwSchMode);
  EXPECT_FALSE(lin.autoGameMode);
  EXPECT_EQ(reg.reads, 0) << "the Linux registry file holds only the program's own values";

  auto none = boosting::readSystemTipSettings(nullptr, TipSystem::Windows);
  EXPECT_FALSE(none.hwSchMode);
  EXPECT_FALSE(none.autoGameMode);
}

}  // namespace
