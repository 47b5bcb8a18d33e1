/*
 * Checks gaugesFrom, which turns one sample of system stats, the hardware, an optional target app,
 * the heat limit, the main drive and the platform's terms into the JSON the gauges show. Each test
 * builds a Machine with quiet defaults, changes only the fields it is about, and reads keys of the
 * result. GB means 2^30 bytes and MB 2^20. Keys such as the graphics use and the temperature
 * appear only when the sample has them.
 */
#include "api/gauges.h"

#include <gtest/gtest.h>

namespace {

using util::json;

constexpr uint64_t GiB = uint64_t(1) << 30;
constexpr uint64_t MiB = uint64_t(1) << 20;

const os::Terms kWindows{"Windows", "Recycle Bin", "File Explorer", "Windows Firewall"};
const os::Terms kLinux{"Linux", "Trash", "the file manager", "the firewall"};

// Every adapter made here has 8 GiB of shared memory; its LUID ties it to its entry in the
// sample's dedicated use.
monitor::GPUInfo adapter(std::string name, std::string luid, uint64_t dedicated, bool integrated,
                         std::string vendor = "AMD") {
  monitor::GPUInfo g;
  g.Name = std::move(name);
  g.Vendor = std::move(vendor);
  g.LUID = std::move(luid);
  g.DedicatedBytes = dedicated;
  g.SharedBytes = 8 * GiB;
  g.Integrated = integrated;
  return g;
}

// A quiet machine: 16 GiB, 4 of them free, 8 physical cores, a known temperature.
struct Machine {
  monitor::SystemStats s;
  monitor::Hardware hw;
  std::optional<boosting::AppGroup> target;
  double heatLimit = 95;
  std::string drive = "C:";

  Machine() {
    s.CPU = 37.5;
    s.Memory.TotalPhys = 16 * GiB;
    s.Memory.AvailPhys = 4 * GiB;
    s.Memory.MemoryLoad = 75;
    s.MainDiskUsed = 0.25;
    s.MainDiskFree = uint64_t(120.4 * double(GiB));
    s.DiskRead = 2 * double(MiB);
    s.DiskWrite = 1.4 * double(MiB);
    s.Thermal.HasTemp = true;
    s.Thermal.TempC = 61.2;
    hw.PhysicalCores = 8;
    hw.RAMBytes = 16 * GiB;
  }
  json gauges(const os::Terms& terms = kWindows) const {
    return api::gaugesFrom(s, hw, target ? &*target : nullptr, heatLimit, drive, terms);
  }
};

TEST(Gauges, ProcessorMemoryAndDiskTexts) {
  Machine m;
  const json g = m.gauges();
  EXPECT_EQ(g["cpu"], 37.5);
  EXPECT_EQ(g["cpuDetail"], "8 cores");
  EXPECT_EQ(g["mem"], 75.0);
  // 16 GiB total less 4 GiB available gives 12 used.
  EXPECT_EQ(g["memDetail"], "12/16 GB");
  EXPECT_EQ(g["memWarn"], false);
  EXPECT_EQ(g["disk"], 25.0);
  EXPECT_EQ(g["diskDetail"], "3 MB/s");  // 3.4 MiB/s
  EXPECT_EQ(g["diskHelp"], "120 GB free on C:");
  EXPECT_EQ(g["gpuDetail"], "");
  EXPECT_FALSE(g.contains("gpu")) << "no counters";
  EXPECT_FALSE(g.contains("gpuHelp")) << "no adapter";
  // Exactly these keys for a machine without a graphics adapter.
  std::vector<std::string> keys;
  // The keys come out in the object's sorted order, so the expected list is alphabetical.
  for (auto it = g.begin(); it != g.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"cpu", "cpuDetail", "disk", "diskDetail", "diskHelp",
                                            "gpuDetail", "mem", "memDetail", "memWarn", "temp",
                                            "tempCenter", "tempDetail", "tempHelp", "tempWarn"}));
}

// Whole GB and MB figures round to the nearest number: 1.5 GiB used shows as 2, and 0.49 MiB/s of
// reads shows as 0.
TEST(Gauges, UnitsArePowersOfTwoRoundedAsPrintfDoes) {
  struct Case {
    uint64_t total, avail, ram;
    double read, write;
    uint64_t diskFree;
    const char* memDetail;
    double mem;
    const char* diskDetail;
    const char* diskHelp;
  } cases[] = {
      {0, 0, 0, 0, 0, 0, "0/0 GB", 0, "0 MB/s", "0 GB free on C:"},
      // 1.5 GiB used of a 2 GiB record that Windows reports as 1.9 GiB total.
      {2 * GiB, GiB / 2, 2 * GiB, 0.49 * double(MiB), 0, GiB / 2 * 3, "2/2 GB", 75,
       "0 MB/s", "2 GB free on C:"},
      // 1000 MB is 0.93 GiB: GB here means 2^30 bytes.
      {8 * GiB, 8 * GiB - 1'000'000'000, 8 * GiB, 1'000'000, 0, 1'000'000'000, "1/8 GB",
       1'000'000'000.0 / double(8 * GiB) * 100, "1 MB/s", "1 GB free on C:"},
  };
  for (const auto& c : cases) {
    Machine m;
    m.s.Memory.TotalPhys = c.total;
    m.s.Memory.AvailPhys = c.avail;
    m.hw.RAMBytes = c.ram;
    m.s.DiskRead = c.read;
    m.s.DiskWrite = c.write;
    m.s.MainDiskFree = c.diskFree;
    const json g = m.gauges();
    EXPECT_EQ(g["memDetail"], c.memDetail) << c.memDetail;
    // The mem percentage comes from the byte counts, not from MemoryLoad, which stays 75 here: 1e9
    // used of 8 GiB is about 11.6 %, and a total of 0 gives 0.
    EXPECT_DOUBLE_EQ(g["mem"].get<double>(), c.mem) << c.memDetail;
    EXPECT_EQ(g["diskDetail"], c.diskDetail) << c.memDetail;
    EXPECT_EQ(g["diskHelp"], c.diskHelp) << c.memDetail;
  }
}

TEST(Gauges, MemoryWarnsFromALoadOf90) {
  // memWarn follows MemoryLoad alone and turns on at 90 and above.
  for (auto [load, warn] : {std::pair{0u, false}, {89u, false}, {90u, true}, {100u, true}}) {
    Machine m;
    m.s.Memory.MemoryLoad = load;
    EXPECT_EQ(m.gauges()["memWarn"], warn) << load;
  }
}

// With a limit of 90, warn starts at 90.0 and not at 89.9. Throttling shows "Slowed down" and
// warns, with or without a temperature. On battery with a charge from 0 to 100 the detail shows
// the charge even at 93°, where warn still follows the heat, and 255 or -1 count as unknown.
// tempCenter rounds to whole degrees, 89.49 to 89° and 89.5 to 90°.
TEST(Gauges, TemperatureDetailFirstMatchWinsThenTheBattery) {
  struct Case {
    bool hasTemp;
    double temp;
    bool throttling;
    bool onBattery;
    int battery;
    const char* detail;
    bool warn;
    const char* center;  // "" when absent
  } cases[] = {
      {true, 90.0, false, false, -1, "Hot", true, "90°"},
      {true, 89.9, false, false, -1, "Normal", false, "90°"},
      {true, 89.49, false, false, -1, "Normal", false, "89°"},
      {true, 89.5, false, false, -1, "Normal", false, "90°"},
      {false, 0, false, false, -1, "Not reported", false, ""},
      {false, 0, true, false, -1, "Slowed down", true, ""},
      {true, 50, true, false, -1, "Slowed down", true, "50°"},
      {true, 70, false, true, 55, "Battery 55%", false, "70°"},
      // On battery the warning still follows the heat.
      {true, 93, false, true, 100, "Battery 100%", true, "93°"},
      {true, 70, false, true, 0, "Battery 0%", false, "70°"},
      // A charge the system doesn't know is not shown as one.
      {true, 70, false, true, 255, "Normal", false, "70°"},
      {true, 70, false, true, -1, "Normal", false, "70°"},
  };
  for (const auto& c : cases) {
    Machine m;
    m.heatLimit = 90;
    m.s.Thermal = {c.temp, c.hasTemp, c.throttling};
    m.s.OnBattery = c.onBattery;
    m.s.BatteryPct = c.battery;
    const json g = m.gauges();
    const std::string why = std::string(c.detail) + " at " + std::to_string(c.temp);
    EXPECT_EQ(g["tempDetail"], c.detail) << why;
    EXPECT_EQ(g["tempWarn"], c.warn) << why;
    if (*c.center) {
      EXPECT_EQ(g["tempCenter"], c.center) << why;
      EXPECT_EQ(g["temp"], c.temp) << why;
    } else {
      EXPECT_FALSE(g.contains("tempCenter")) << why;
      EXPECT_FALSE(g.contains("temp")) << why;
    }
  }
}

// The system name comes from the terms and the drive from the Machine, so the same wording serves
// either platform.
TEST(Gauges, TheHelpTextsNameTheSystemAndItsDrive) {
  Machine m;
  EXPECT_EQ(m.gauges(kWindows)["tempHelp"],
            "Temperature Windows reports for the PC's main thermal zone (close to the CPU's). Many "
            "PCs don't report it.");
  m.drive = "/";
  const json g = m.gauges(kLinux);
  EXPECT_EQ(g["tempHelp"],
            "Temperature Linux reports for the PC's main thermal zone (close to the CPU's). Many "
            "PCs don't report it.");
  EXPECT_EQ(g["diskHelp"], "120 GB free on /");
}

// An integrated adapter, or one with no dedicated memory, shows the target's share as "App N%",
// with 12.6 and 12.5 both shown as 13, and "Built-in" with no target or a share of 0. A dedicated
// adapter shows used over total, used with one decimal: 2.5 GiB of 12 reads "2.5/12 GB". The
// adapter with the most dedicated memory is the main one, the first on a tie, and gpuHelp lists
// every name, one per line.
TEST(Gauges, GraphicsDetailFollowsTheMainAdapter) {
  boosting::AppGroup busy;
  busy.Key = "ollama.exe";
  busy.GPU = 12.6;
  boosting::AppGroup noGpu = busy;
  noGpu.GPU = 0;
  boosting::AppGroup half = busy;
  half.GPU = 12.5;

  struct Case {
    const char* why;
    std::vector<monitor::GPUInfo> gpus;
    const boosting::AppGroup* target;
    const char* detail;
    const char* help;  // nullptr: absent
  } cases[] = {
      {"integrated, busy target", {adapter("Intel UHD", "igpu", 128 * MiB, true, "Intel")}, &busy,
       "App 13%", "Intel UHD"},
      {"integrated, no target", {adapter("Intel UHD", "igpu", 128 * MiB, true, "Intel")}, nullptr,
       "Built-in", "Intel UHD"},
      {"integrated, idle target", {adapter("Intel UHD", "igpu", 128 * MiB, true, "Intel")}, &noGpu,
       "Built-in", "Intel UHD"},
      {"integrated, 12.5 %", {adapter("Radeon", "apu", 512 * MiB, true)}, &half, "App 13%", "Radeon"},
      {"no dedicated memory at all", {adapter("Odd", "odd", 0, false)}, &busy, "App 13%", "Odd"},
      {"dedicated", {adapter("RTX 4070", "dgpu", 12 * GiB, false, "NVIDIA")}, &busy, "2.5/12 GB",
       "RTX 4070"},
      {"two of 8 GB: the first", {adapter("First", "dgpu", 8 * GiB, false), adapter("Second", "other", 8 * GiB, false)},
       nullptr, "2.5/8 GB", "First\nSecond"},
      {"the larger one, whatever the order",
       {adapter("Intel UHD", "igpu", 128 * MiB, true, "Intel"), adapter("RTX", "dgpu", 12 * GiB, false)},
       nullptr, "2.5/12 GB", "Intel UHD\nRTX"},
      {"no adapter", {}, &busy, "", nullptr},
  };
  for (const auto& c : cases) {
    Machine m;
    m.hw.GPUs = c.gpus;
    if (c.target) m.target = *c.target;
    // Only the LUIDs dgpu and other have use in the sample; the 7 GiB under other never shows, as
    // the adapter holding that LUID loses the tie to the first.
    m.s.GPU.dedicatedUsed = {{"dgpu", 5 * GiB / 2}, {"other", 7 * GiB}};
    const json g = m.gauges();
    EXPECT_EQ(g["gpuDetail"], c.detail) << c.why;
    if (c.help) {
      EXPECT_EQ(g["gpuHelp"], c.help) << c.why;
    } else {
      EXPECT_FALSE(g.contains("gpuHelp")) << c.why;
    }
  }
}

TEST(Gauges, DedicatedMemoryNotInTheSampleReadsAsNone) {
  Machine m;
  m.hw.GPUs = {adapter("RX 7600", "pci-0000:03:00.0", 8 * GiB, false)};
  // The LUID has no entry in the sample, so the used side reads 0.0.
  EXPECT_EQ(m.gauges()["gpuDetail"], "0.0/8 GB");
}

TEST(Gauges, GraphicsUseOnlyWhenTheCountersExist) {
  Machine m;
  // A total is left out while countersExist is false, even when it is set; gpu appears once the
  // counters exist.
  m.s.GPU.total = 41;
  EXPECT_FALSE(m.gauges().contains("gpu"));
  m.s.GPU.countersExist = true;
  EXPECT_EQ(m.gauges()["gpu"], 41.0);
}

}  // namespace
