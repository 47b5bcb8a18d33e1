// The Linux counters read from fixture trees of /proc and /sys.
#include <gtest/gtest.h>

#include <algorithm>

#include "fakes/manual_clock.h"
#include "monitor/hardware.h"
#include "monitor/system_monitor.h"
#include "os/linux/factory.h"
#include "os/linux/system.h"
#include "unit/os/linux/fixture_tree.h"

namespace {

using testing_linux::fixture;
using testing_linux::FixtureCopy;

const os::DiskMeter* disk(const os::CounterReading& r, const std::string& name) {
  for (const auto& d : r.disks)
    if (d.name == name) return &d;
  return nullptr;
}

TEST(LinuxCounters, ReadsEveryFigureOfAMachine) {
  auto counters = os::lnx::makeCounters(fixture("machine"));
  os::CounterReading r;
  counters->read(r);

  ASSERT_TRUE(r.cpu.ok);
  // Idle adds the idle and iowait columns (80000 + 500); the total adds eight columns of the
  // fixture's cpu line.
  EXPECT_EQ(r.cpu.idle, 80000u + 500);
  EXPECT_EQ(r.cpu.total, 10000u + 200 + 3000 + 80000 + 500 + 100 + 200 + 50);

  ASSERT_TRUE(r.memoryOk);
  // The fixture's meminfo figures are in kB, so they are scaled by 1024. Half of the memory is
  // available, so the load is (1 − 8192000/16384000) × 100 = 50.
  EXPECT_EQ(r.memory.TotalPhys, 16384000ull * 1024);
  EXPECT_EQ(r.memory.AvailPhys, 8192000ull * 1024);
  EXPECT_EQ(r.memory.MemoryLoad, 50u);

  std::vector<std::string> disks;
  for (const auto& d : r.disks) disks.push_back(d.name);
  EXPECT_EQ(disks, (std::vector<std::string>{"vda", "sda", "sdb"}))
      << "whole physical disks only: no partitions, loop or zram devices";
  // Disk figures are sector counts multiplied by 512 bytes.
  EXPECT_EQ(disk(r, "vda")->readBytes.total, 40000u * 512);
  EXPECT_EQ(disk(r, "vda")->writeBytes.total, 24000u * 512);
  EXPECT_EQ(disk(r, "vda")->busyMs.total, 1500u);

  std::vector<std::pair<std::string, uint64_t>> drives;
  for (const auto& d : r.drives) drives.emplace_back(d.key, d.readBytes.total);
  // Drives are sorted before the comparison, so the test does not depend on the order in which
  // mounts are read.
  std::sort(drives.begin(), drives.end());
  EXPECT_EQ(drives,
            (std::vector<std::pair<std::string, uint64_t>>{
                {"/", 30000u * 512}, {"/data", 64u * 512}, {"/media/me/USB Stick", 1200u * 512}}))
      << "a bind mount of the same device is not a second drive; btrfs is found by its source";

  ASSERT_EQ(r.interfaces.size(), 3u);
  EXPECT_EQ(r.interfaces[0].name, "lo");
  EXPECT_TRUE(r.interfaces[0].loopback);
  EXPECT_EQ(r.interfaces[1].name, "eth0");
  EXPECT_FALSE(r.interfaces[1].loopback);
  EXPECT_EQ(r.interfaces[1].receivedBytes.total, 7000000u);
  EXPECT_EQ(r.interfaces[1].sentBytes.total, 300000u);

  std::vector<double> temps = r.tempsC;
  std::sort(temps.begin(), temps.end());
  // Temperatures are sorted too; the comparison is of the set of readings, not of the sensor
  // order.
  EXPECT_EQ(temps, (std::vector<double>{38.85, 45, 61.25, 250}))
      << "graphics card sensors and unreadable ones are left out; the window is the monitor's";

  ASSERT_TRUE(r.perfLimitPercent.has_value());
  // Each of the two frequency policies gives capped over rated: 2400/4000 = 0.6 and 1500/3000 =
  // 0.5. Their mean, 0.55, gives the 55 % used by the throttling checks below.
  EXPECT_NEAR(*r.perfLimitPercent, (2400.0 / 4000 + 1500.0 / 3000) / 2 * 100, 1e-9)
      << "capped frequency against the rated one, base frequency where given";

  os::PowerStatus p = counters->powerStatus();
  EXPECT_TRUE(p.known);
  EXPECT_TRUE(p.hasBattery);
  EXPECT_TRUE(p.onBattery);
  EXPECT_EQ(p.percent, 57);

  os::HardwareFacts f = counters->hardwareFacts();
  EXPECT_EQ(f.cpuName, "Intel(R)  Core(TM)   i5-8250U CPU @ 1.60GHz");
  EXPECT_EQ(f.logicalCores, 4);
  EXPECT_EQ(f.physicalCores, 2);
  EXPECT_EQ(counters->uptime(), util::Millis(3725420));
  EXPECT_EQ(counters->systemDrive(), "/");
}

TEST(LinuxCounters, SystemSampleFromChangingFiles) {
  FixtureCopy tree("machine");
  auto counters = os::lnx::makeCounters(tree.root());
  auto gpu = os::lnx::makeGpu(tree.root(), "");
  fakes::ManualClock clock;
  monitor::SystemMonitor m(*counters, *gpu, clock);
  // The clock moves 2 s before the files change, so every rate below is a difference divided by 2.
  clock.advance(std::chrono::seconds(2));
  tree.write("proc/stat", "cpu  10600 200 3400 80400 500 100 200 50 400 0\n");
  tree.write("proc/diskstats",
             " 254 0 vda 5000 100 44000 900 3000 50 24000 700 0 2300 1600\n"
             " 254 1 vda1 4000 100 34000 800 2500 50 20000 600 0 1200 1400\n"
             " 8 0 sda 200 0 1600 50 100 0 800 20 0 60 70\n");
  tree.write("proc/net/dev",
             "Inter-|\n face |\n    lo: 900000 1 0 0 0 0 0 0 900000 1 0 0 0 0 0 0\n"
             "  eth0: 9000000 1 0 0 0 0 0 0 500000 1 0 0 0 0 0 0\n"
             "wlan0: 1000 1 0 0 0 0 0 0 2000 1 0 0 0 0 0 0\n");
  monitor::SystemStats s = m.update();
  // The new cpu line adds to 95450 against the fixture's 94050, a rise of 1400. Idle rises by 400
  // (80900 − 80500), leaving 1000 busy ticks, about 71.4 %.
  EXPECT_NEAR(s.CPU, 100.0 * (600 + 400) / 1400, 1e-9);
  // vda's read sectors go from 40000 to 44000: 4000 × 512 bytes in 2 s is 1,024,000 B/s. Its
  // written sectors stay at 24000, so writes are 0.
  EXPECT_NEAR(s.DiskRead, 4000.0 * 512 / 2, 1e-6);
  EXPECT_EQ(s.DiskWrite, 0);
  // vda's busy time goes from 1500 to 2300 ms, 800 ms of 2000, which is 40 %. Averaged with an
  // idle sda, that gives 20 %.
  EXPECT_NEAR(s.DiskBusy, 800.0 / 2 / 2 / 10, 1e-9)
      << "vda busy 800 ms of 2 s, sda idle: mean 20 %";
  EXPECT_NEAR(s.DriveRates["/"].Read, 4000.0 * 512 / 2, 1e-6);
  EXPECT_EQ(s.DriveRates.count("/data"), 0u) << "its disk left the table";
  // The expected rates match eth0 alone. It received 2,000,000 more bytes (1,000,000 B/s) and sent
  // 200,000 more (100,000 B/s).
  EXPECT_NEAR(s.NetDown, 1000000, 1e-6);
  EXPECT_NEAR(s.NetUp, 100000, 1e-6);
  EXPECT_TRUE(s.Thermal.HasTemp);
  EXPECT_DOUBLE_EQ(s.Thermal.TempC, 61.25);
  EXPECT_FALSE(s.Thermal.Throttling) << "limited to 55 %, but on battery";
  EXPECT_TRUE(s.OnBattery);
  EXPECT_EQ(s.BatteryPct, 57);

  // Only the mains state changes; the 55 % limit read above now counts as throttling.
  tree.write("sys/class/power_supply/AC/online", "1\n");
  s = m.update();
  EXPECT_TRUE(s.Thermal.Throttling) << "the same limit on mains";
  EXPECT_FALSE(s.OnBattery);
}

TEST(LinuxCounters, TruncatedAndGarbageFilesGiveZeroFigures) {
  FixtureCopy tree("machine");
  auto counters = os::lnx::makeCounters(tree.root());
  // Each file is cut short or filled with garbage, so every parser meets input it cannot use.
  tree.write("proc/stat", "cpu  10");
  tree.write("proc/meminfo", "MemTot");
  tree.write("proc/diskstats", "\xff\xfe garbage \x01\n 254 0 vda 1 2");
  tree.write("proc/net/dev", "eth0: 1 2 3");
  tree.write("sys/class/thermal/thermal_zone0/temp", "hot");
  tree.write("sys/devices/system/cpu/cpufreq/policy0/scaling_max_freq", "");
  tree.write("sys/devices/system/cpu/cpufreq/policy1/scaling_max_freq", "-5\n");
  os::CounterReading r;
  counters->read(r);
  EXPECT_FALSE(r.cpu.ok);
  EXPECT_FALSE(r.memoryOk);
  EXPECT_TRUE(r.disks.empty());
  EXPECT_TRUE(r.interfaces.empty());
  EXPECT_FALSE(r.perfLimitPercent.has_value());
  // The zone written as "hot" gives no reading, so its 45 °C value must be gone from the list.
  EXPECT_EQ(std::count(r.tempsC.begin(), r.tempsC.end(), 45.0), 0);
}

TEST(LinuxCounters, ABareMachineHasEmptyFigures) {
  auto counters = os::lnx::makeCounters(fixture("bare"));
  auto gpu = os::lnx::makeGpu(fixture("bare"), "");
  fakes::ManualClock clock;
  monitor::SystemMonitor m(*counters, *gpu, clock);
  clock.advance(std::chrono::seconds(1));
  monitor::SystemStats s = m.update();
  // With a bare tree the first update after 1 s finds no CPU figures, and the usage stays 0.
  EXPECT_EQ(s.CPU, 0);
  EXPECT_EQ(s.Memory.TotalPhys, 1000u * 1024);
  EXPECT_TRUE(s.DriveRates.empty());
  EXPECT_EQ(s.NetDown, 0);
  EXPECT_FALSE(s.Thermal.HasTemp);
  EXPECT_FALSE(s.Thermal.Throttling);
  EXPECT_FALSE(s.OnBattery);
  EXPECT_EQ(s.BatteryPct, 255) << "no battery: the charge is unknown, as Windows says";
  EXPECT_FALSE(s.GPU.countersExist);
  monitor::Hardware h = monitor::detectHardware(*counters, *gpu);
  EXPECT_TRUE(h.GPUs.empty());
  EXPECT_FALSE(h.HasBattery);
  EXPECT_GE(h.LogicalCores, 1);
  // Without topology files the physical count falls back to the logical one.
  EXPECT_EQ(h.PhysicalCores, h.LogicalCores) << "no topology: the logical count";
}

TEST(LinuxCounters, NoProcOrSysAtAll) {
  // With a root that does not exist, each reading reports that it is unknown or empty, down to
  // power, uptime and free space.
  auto counters = os::lnx::makeCounters("/nonexistent-root-for-test/");
  os::CounterReading r;
  counters->read(r);
  EXPECT_FALSE(r.cpu.ok);
  EXPECT_FALSE(r.memoryOk);
  EXPECT_TRUE(r.disks.empty());
  EXPECT_FALSE(counters->powerStatus().known);
  EXPECT_FALSE(counters->uptime().has_value());
  EXPECT_FALSE(counters->diskSpace("/nonexistent-root-for-test/").has_value());
  os::PowerStatus p = os::lnx::readPowerStatus("/nonexistent-root-for-test");
  EXPECT_FALSE(p.known);
}

}  // namespace
