// The machine's counters and a system monitor over the real Windows backends.
#include <windows.h>

#include <gtest/gtest.h>

#include "monitor/hardware.h"
#include "monitor/system_monitor.h"
#include "os/windows/factory.h"
#include "os/windows/pdh_query.h"
#include "util/clock.h"
#include "util/strings.h"

namespace {

using namespace os::win;

TEST(WinCounters, ReadProcessorTimesAndMemory) {
  // Passing an open query lets the counters read PDH figures as well as the system's own times.
  auto counters = makeCounters(PdhQuery::open());
  os::CounterReading r;
  counters->read(r);
  ASSERT_TRUE(r.cpu.ok);
  EXPECT_GT(r.cpu.total, 0u);
  // Idle time is part of total processor time, so it can never be larger.
  EXPECT_LE(r.cpu.idle, r.cpu.total);
  ASSERT_TRUE(r.memoryOk);
  // 64 is the size in bytes of MEMORYSTATUSEX, whose fields this reading carries.
  EXPECT_EQ(r.memory.Length, 64u);
  EXPECT_GT(r.memory.TotalPhys, 0u);
  EXPECT_LE(r.memory.AvailPhys, r.memory.TotalPhys);
  EXPECT_LE(r.memory.MemoryLoad, 100u);

  // Processor time only ever grows.
  Sleep(50);
  os::CounterReading later;
  counters->read(later);
  ASSERT_TRUE(later.cpu.ok);
  EXPECT_GE(later.cpu.total, r.cpu.total);
  EXPECT_GE(later.cpu.idle, r.cpu.idle);
}

TEST(WinCounters, SystemDriveHasSpace) {
  // A null query is enough here, since drive, space and hardware facts are read without PDH.
  auto counters = makeCounters(nullptr);
  const std::string drive = counters->systemDrive();
  ASSERT_EQ(drive.size(), 2u) << drive;
  EXPECT_EQ(drive[1], ':');
  EXPECT_TRUE(drive[0] >= 'A' && drive[0] <= 'Z') << drive;
  // The system root is the drive letter and colon with a backslash added, for example "C:" becomes
  // "C:\".
  EXPECT_EQ(counters->systemRoot(), drive + "\\");
  const auto space = counters->diskSpace(counters->systemRoot());
  ASSERT_TRUE(space.has_value());
  EXPECT_GT(space->total, 0u);
  EXPECT_LE(space->freeForUser, space->total);
  // A path on a drive that does not exist gives no value rather than zeros.
  EXPECT_FALSE(counters->diskSpace("Q:\\no\\such\\folder\\").has_value());
}

TEST(WinCounters, HardwareFactsDescribeThisMachine) {
  auto counters = makeCounters(nullptr);
  const os::HardwareFacts f = counters->hardwareFacts();
  SYSTEM_INFO si{};
  GetSystemInfo(&si);
  EXPECT_GE(f.logicalCores, 1);
  // Logical cores counted by the backend may not exceed the processor count the system reports.
  EXPECT_LE(f.logicalCores, int(si.dwNumberOfProcessors));
  if (f.physicalCores) {
    EXPECT_GE(*f.physicalCores, 1);
    EXPECT_LE(*f.physicalCores, int(si.dwNumberOfProcessors));
  }
  EXPECT_FALSE(f.cpuName.empty());
  // Windows 7 was build 7600; Wine plays one of 7601 or later.
  EXPECT_GE(util::digitsNumber(f.buildText), 7600) << f.buildText;
  const auto up = counters->uptime();
  ASSERT_TRUE(up.has_value());
  EXPECT_GT(up->count(), 0);
}

TEST(WinCounters, QueryFiguresOnlyWhenTheSystemHasThem) {
  auto counters = makeCounters(PdhQuery::open());
  os::CounterReading r;
  counters->read(r);
  // Rate counters need two samples some time apart, so only the second read can carry rates.
  Sleep(200);
  // Clearing the reading first keeps values from the first read from passing as results of the
  // second.
  r.clear();
  counters->read(r);
  for (const os::DriveMeter& d : r.drives) {
    // Drive keys have the form of one capital letter and a colon.
    ASSERT_EQ(d.key.size(), 2u) << d.key;
    EXPECT_TRUE(d.key[0] >= 'A' && d.key[0] <= 'Z') << d.key;
    EXPECT_EQ(d.key[1], ':');
  }
  for (const os::DiskMeter& d : r.disks) {
    // Only the _Total disk instance is expected in the disk list.
    EXPECT_EQ(d.name, "_Total");
    // A disk meter may be absent on some systems; when present, a rate can never be negative.
    if (d.readBytes.kind != os::Meter::Absent) {
      EXPECT_GE(d.readBytes.rate, 0.0);
    }
  }
  if (r.diskIdlePercent) {
    EXPECT_GE(*r.diskIdlePercent, 0.0);
  }
  // Without disk or network counters the loops above checked nothing, so the test reports a skip
  // rather than a pass.
  if (r.disks.empty() && r.interfaces.empty())
    GTEST_SKIP() << "this system publishes no disk or network counters (Wine's PDH has none)";
}

TEST(SystemMonitorOnWindows, TwoSamplesGiveALoadAndMemory) {
  auto query = PdhQuery::open();
  auto gpu = makeGpu(query);
  auto counters = makeCounters(query);
  // The monitor shares one PDH query between the GPU and counter backends.
  monitor::SystemMonitor m(*counters, *gpu, util::systemClock());
  // Some work for the processor between the two samples.
  volatile uint64_t spin = 0;
  // Busy-waits for about 150 ms. The volatile counter keeps the loop from being optimized away, so
  // the processor does real work.
  const ULONGLONG until = GetTickCount64() + 150;
  while (GetTickCount64() < until) spin = spin + 1;
  monitor::SystemStats s = m.update();
  EXPECT_GE(s.CPU, 0.0);
  EXPECT_LE(s.CPU, 100.0);
  EXPECT_GT(s.Memory.TotalPhys, 0u);
  EXPECT_GT(s.MemoryUsed(), 0u);
  // Main disk use is a fraction between 0 and 1, not a percentage.
  EXPECT_GT(s.MainDiskUsed, 0.0);
  EXPECT_LE(s.MainDiskUsed, 1.0);
  EXPECT_GT(s.MainDiskFree, 0u);
  EXPECT_NE(s.BatteryPct, -1);  // the power status can be asked
  EXPECT_FALSE(s.Thermal.Throttling && s.OnBattery);
  // A second update must also give a load between 0 and 100 percent.
  s = m.update();
  EXPECT_GE(s.CPU, 0.0);
  EXPECT_LE(s.CPU, 100.0);
}

TEST(SystemMonitorOnWindows, HardwareIsDetected) {
  auto query = PdhQuery::open();
  auto gpu = makeGpu(query);
  auto counters = makeCounters(query);
  const monitor::Hardware h = monitor::detectHardware(*counters, *gpu);
  EXPECT_GE(h.LogicalCores, 1);
  // Detected hardware always reports at least one physical core, unlike HardwareFacts, where the
  // count may be missing.
  EXPECT_GE(h.PhysicalCores, 1);
  SYSTEM_INFO si{};
  GetSystemInfo(&si);
  EXPECT_LE(h.PhysicalCores, int(si.dwNumberOfProcessors));
  EXPECT_GT(h.RAMBytes, 0u);
  EXPECT_FALSE(h.CPUName.empty());
  EXPECT_GT(h.WindowsBuild, 0);
}

}  // namespace
