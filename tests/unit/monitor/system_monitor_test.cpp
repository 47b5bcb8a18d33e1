/*
 * Checks SystemMonitor, which combines one CounterReading from the counters source, a graphics
 * sample and the clock into SystemStats. The constructor takes a start reading, so the first
 * update already has rates, and last() reports that reading without reading again. Readings come
 * in two shapes, Linux-like running totals made into rates by elapsed time and Windows-like rates
 * with a disk idle percent, and both are checked. Also covered are clamping when counters fall,
 * memory, temperature, throttling, battery, the system drive's fill, and diskFill.
 */
#include "monitor/system_monitor.h"

#include <gtest/gtest.h>

#include "fakes/fake_counters.h"
#include "fakes/fake_gpu.h"
#include "fakes/manual_clock.h"

namespace {

using os::Meter;

struct SystemMonitorTest : ::testing::Test {
  fakes::FakeCounters counters;
  fakes::FakeGpu gpu;
  fakes::ManualClock clock;

  // A Linux-like reading: running totals.
  void totals(uint64_t cpuIdle, uint64_t cpuTotal, uint64_t disk, uint64_t net) {
    // One disk vda and one drive / get the same read total with half of it for writes; the disk's
    // third meter is busy milliseconds, disk / 10000. Loopback lo, marked true, carries ten times
    // the traffic of eth0, whose upload is a quarter of its download.
    os::CounterReading& r = counters.next;
    // Clearing first makes each call replace the devices rather than append to them.
    r.clear();
    r.cpu = os::CpuTimes{true, cpuIdle, cpuTotal};
    r.disks.push_back({"vda", Meter::counting(disk), Meter::counting(disk / 2),
                       Meter::counting(disk / 10000)});
    r.drives.push_back({"/", Meter::counting(disk), Meter::counting(disk / 2)});
    r.interfaces.push_back({"lo", true, Meter::counting(net * 10), Meter::counting(net * 10)});
    r.interfaces.push_back({"eth0", false, Meter::counting(net), Meter::counting(net / 4)});
  }
};

TEST_F(SystemMonitorTest, FirstSampleAlreadyHasRatesFromTheStartReading) {
  totals(0, 0, 0, 0);
  monitor::SystemMonitor m(counters, gpu, clock);
  // The constructor read the counters once for its start reading.
  EXPECT_EQ(counters.reads, 1);
  clock.advance(std::chrono::seconds(2));
  totals(300, 1000, 8'000'000, 2'000'000);
  // Trace over 2 s: idle rose 300 of 1000, so CPU is 70 %. 8,000,000 read bytes give 4,000,000 per
  // second and writes half that. Busy time rose 800 ms, which is 40 %. eth0's 2,000,000 and
  // 500,000 give 1,000,000 down and 250,000 up per second, with the loopback's larger totals left
  // out.
  monitor::SystemStats s = m.update();
  EXPECT_NEAR(s.CPU, 70, 1e-9);
  EXPECT_NEAR(s.DiskRead, 4'000'000, 1e-6);
  EXPECT_NEAR(s.DiskWrite, 2'000'000, 1e-6);
  EXPECT_NEAR(s.DiskBusy, 800.0 / 2 / 10, 1e-9) << "800 busy ms in 2 s is 40 %";
  ASSERT_EQ(s.DriveRates.count("/"), 1u);
  EXPECT_NEAR(s.DriveRates["/"].Read, 4'000'000, 1e-6);
  EXPECT_NEAR(s.DriveRates["/"].Write, 2'000'000, 1e-6);
  EXPECT_NEAR(s.NetDown, 1'000'000, 1e-6) << "loopback left out";
  EXPECT_NEAR(s.NetUp, 250'000, 1e-6);
}

TEST_F(SystemMonitorTest, LastBeforeAnyUpdateIsTheStartReading) {
  totals(0, 0, 0, 0);
  counters.next.memoryOk = true;
  counters.next.memory.TotalPhys = 8ull << 30;
  counters.next.memory.AvailPhys = 2ull << 30;
  counters.space = os::DiskSpace{10ull << 30, 40ull << 30};
  monitor::SystemMonitor m(counters, gpu, clock);
  monitor::SystemStats s = m.last();
  // Used memory is 8 GiB total less 2 GiB available. The drive has 10 GiB free of 40, so it is
  // 0.75 full.
  EXPECT_EQ(s.MemoryUsed(), 6ull << 30);
  EXPECT_DOUBLE_EQ(s.MainDiskUsed, 0.75);
  EXPECT_EQ(s.MainDiskFree, 10ull << 30);
  EXPECT_EQ(counters.reads, 1) << "the start reading itself, not a second one";
}

TEST_F(SystemMonitorTest, CountersGoingBackwardsGiveZeroNotNegative) {
  totals(0, 0, 5'000'000, 5'000'000);
  monitor::SystemMonitor m(counters, gpu, clock);
  clock.advance(std::chrono::seconds(1));
  // Every counter fell, so each figure is clamped to 0 and the lower values become the new base,
  // from which 1000 to 3000 over 1 s gives 2000.
  totals(0, 0, 1000, 1000);  // a device reset, a counter wrap
  monitor::SystemStats s = m.update();
  EXPECT_EQ(s.DiskRead, 0);
  EXPECT_EQ(s.DiskBusy, 0);
  EXPECT_EQ(s.NetDown, 0);
  EXPECT_EQ(s.DriveRates["/"].Read, 0);
  EXPECT_EQ(s.CPU, 0);
  clock.advance(std::chrono::seconds(1));
  totals(0, 0, 3000, 3000);
  s = m.update();
  EXPECT_NEAR(s.DiskRead, 2000, 1e-9) << "measured again from the reset value";
  EXPECT_NEAR(s.NetDown, 2000, 1e-9);
}

TEST_F(SystemMonitorTest, SystemRatesAndIdlePercentAsWindowsGivesThem) {
  struct Case {
    std::optional<double> idle;
    double busy;
  };
  // Busy is 100 minus the idle percent, clamped to 0..100: 130 gives 0 and -10 gives 100. No idle
  // figure gives 0.
  const Case cases[] = {{25, 75}, {100, 0}, {130, 0}, {-10, 100}, {std::nullopt, 0}};
  for (const Case& c : cases) {
    os::CounterReading& r = counters.next;
    r.clear();
    r.disks.push_back({"_Total", Meter::perSecond(1500), Meter::perSecond(500), Meter{}});
    r.diskIdlePercent = c.idle;
    r.drives.push_back({"C:", Meter::perSecond(1000), Meter{}});
    r.drives.push_back({"D:", Meter{}, Meter::perSecond(70)});
    // A fresh monitor for each case; the update needs no clock advance because system rates are
    // passed through as given.
    monitor::SystemMonitor m(counters, gpu, clock);
    monitor::SystemStats s = m.update();
    EXPECT_DOUBLE_EQ(s.DiskBusy, c.busy) << (c.idle ? *c.idle : -1);
    EXPECT_DOUBLE_EQ(s.DiskRead, 1500);
    EXPECT_DOUBLE_EQ(s.DiskWrite, 500);
    EXPECT_DOUBLE_EQ(s.DriveRates["C:"].Read, 1000);
    EXPECT_DOUBLE_EQ(s.DriveRates["C:"].Write, 0) << "seen in one counter only";
    EXPECT_DOUBLE_EQ(s.DriveRates["D:"].Write, 70);
  }
}

TEST_F(SystemMonitorTest, DiskBusyIsTheMeanOverDisks) {
  // With the same third argument, 1000 busy gives 50 and 2500 is clamped to 100; all zeros give 0
  // without a division.
  EXPECT_DOUBLE_EQ(monitor::diskBusyPercent(std::nullopt, 1000 + 0, 2), 50);
  EXPECT_DOUBLE_EQ(monitor::diskBusyPercent(std::nullopt, 2500, 2), 100) << "clamped";
  EXPECT_DOUBLE_EQ(monitor::diskBusyPercent(std::nullopt, 0, 0), 0);
}

TEST_F(SystemMonitorTest, MemoryTemperatureThrottlingBatteryAndSystemDrive) {
  os::CounterReading& r = counters.next;
  r.memoryOk = true;
  r.memory.Length = 0;
  r.memory.TotalPhys = 16ull << 30;
  r.memory.AvailPhys = 4ull << 30;
  r.memory.MemoryLoad = 75;
  r.tempsC = {40, 71, 300};
  r.perfLimitPercent = 65;
  counters.power = os::PowerStatus{true, false, true, 80};
  counters.space = os::DiskSpace{25ull << 30, 100ull << 30};
  monitor::SystemMonitor m(counters, gpu, clock);
  monitor::SystemStats s = m.update();
  EXPECT_EQ(s.Memory.Length, 64u);
  EXPECT_EQ(s.MemoryUsed(), 12ull << 30);
  EXPECT_EQ(s.Memory.MemoryLoad, 75u);
  EXPECT_TRUE(s.Thermal.HasTemp);
  EXPECT_DOUBLE_EQ(s.Thermal.TempC, 71);
  EXPECT_TRUE(s.Thermal.Throttling);
  EXPECT_FALSE(s.OnBattery);
  EXPECT_EQ(s.BatteryPct, 80);
  EXPECT_EQ(counters.lastSpaceRoot, "C:\\");
  EXPECT_DOUBLE_EQ(s.MainDiskUsed, 0.75);
  EXPECT_EQ(s.MainDiskFree, 25ull << 30);

  counters.power = os::PowerStatus{true, true, true, 40};
  s = m.update();
  EXPECT_TRUE(s.OnBattery);
  EXPECT_FALSE(s.Thermal.Throttling) << "never on battery";

  // An unknown power status gives BatteryPct -1 and not on battery, an empty volume gives 0 fill,
  // and no temperatures means no temperature; last() holds this latest update.
  counters.power = os::PowerStatus{};  // the system could not be asked
  counters.space = os::DiskSpace{0, 0};
  counters.next.tempsC = {};
  s = m.update();
  EXPECT_EQ(s.BatteryPct, -1);
  EXPECT_FALSE(s.OnBattery);
  EXPECT_EQ(s.MainDiskUsed, 0) << "a volume of size 0 is not divided by";
  EXPECT_FALSE(s.Thermal.HasTemp);
  EXPECT_EQ(s.Thermal.TempC, 0);
  EXPECT_EQ(m.last().BatteryPct, -1);
}

TEST_F(SystemMonitorTest, NothingReadableGivesZeroFigures) {
  monitor::SystemMonitor m(counters, gpu, clock);  // an empty reading, as on a bare machine
  clock.advance(std::chrono::seconds(1));
  // A default FakeCounters reading has nothing in it, so every figure is 0 or empty.
  monitor::SystemStats s = m.update();
  EXPECT_EQ(s.CPU, 0);
  EXPECT_EQ(s.Memory.TotalPhys, 0u);
  EXPECT_EQ(s.DiskRead + s.DiskWrite + s.DiskBusy + s.NetDown + s.NetUp, 0);
  EXPECT_TRUE(s.DriveRates.empty());
  EXPECT_FALSE(s.Thermal.HasTemp);
  EXPECT_FALSE(s.GPU.countersExist);
  EXPECT_EQ(s.GPU.total, 0);
}

TEST_F(SystemMonitorTest, GraphicsSampleIsPartOfTheSystemSample) {
  gpu.next.countersExist = true;
  // The constructor also takes the graphics start reading, so 250 ms busy over 500 ms already
  // gives 50 % on the first update.
  gpu.next.engines = {fakes::FakeGpu::busy(7, "0000:03:00.0", "gfx", "c1:gfx", 0)};
  monitor::SystemMonitor m(counters, gpu, clock);
  clock.advance(std::chrono::milliseconds(500));
  gpu.next.engines[0].busyNs = 250'000'000;
  monitor::SystemStats s = m.update();
  EXPECT_TRUE(s.GPU.countersExist);
  EXPECT_NEAR(s.GPU.byPID[7], 50, 1e-9);
  EXPECT_NEAR(s.GPU.total, 50, 1e-9);
}

TEST(DiskFill, UsedOverUsedPlusAvailable) {
  constexpr uint64_t G = 1ull << 30;
  struct Case {
    const char* what;
    os::DiskSpace space;
    double fill;
  };
  // DiskSpace holds free, total and reserve; used is total less free less reserve. For 20, 100 and
  // 5 that is 75 of 75 + 20. A free figure above the total gives 0 rather than a negative fill.
  const Case cases[] = {
      {"no reserve: used over the whole volume", {25 * G, 100 * G, 0}, 0.75},
      {"a reserve counts as neither used nor available", {20 * G, 100 * G, 5 * G}, 75.0 / 95},
      {"a nearly empty volume with a large reserve (df: 24 %)", {70 * G, 100 * G, 8 * G},
       22.0 / 92},
      {"only the reserve left: full", {0, 100 * G, 5 * G}, 1.0},
      {"empty volume", {0, 0, 0}, 0.0},
      {"figures beyond the volume are capped", {150 * G, 100 * G, 10 * G}, 0.0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(monitor::diskFill(c.space), c.fill) << c.what;
}

}  // namespace
