/*
 * Checks ProcessMonitor, which reads the process table on each update. From the rise in cumulative
 * counters since the previous update it derives CPU percentage and read and write rates, using the
 * clock's elapsed time and the processor count given at construction. History is kept per pid and
 * used only when the creation time matches, and a pid missing from a table loses its history. A
 * failed table read keeps the last table. Graphics figures are taken from the gpuSample passed to
 * update. snapshot returns a copy in the system's order, and get finds a process by pid.
 */
#include "monitor/process_monitor.h"

#include <gtest/gtest.h>

#include "fakes/fake_processes.h"
#include "fakes/manual_clock.h"

namespace {

using fakes::FakeProcesses;
// Process times are counted in 100-ns units, so this constant is one second.
constexpr uint64_t kSecond = 10'000'000;  // 100-ns units

struct ProcessMonitorTest : ::testing::Test {
  FakeProcesses os;
  fakes::ManualClock clock;
  // Built with 8 processors, which divide every CPU percentage below.
  monitor::ProcessMonitor m{os, clock, 8};
  monitor::gpuSample gpu;

  // A missing pid fails the test but still returns an empty Proc, so the checks after it can run.
  monitor::Proc get(uint32_t pid) {
    auto p = m.get(pid);
    EXPECT_TRUE(p.has_value()) << pid;
    return p.value_or(monitor::Proc{});
  }
};

TEST_F(ProcessMonitorTest, FirstSampleHasZeroRatesThenRealOnes) {
  // proc takes pid, creation time, CPU time, read bytes and write bytes. A first reading has
  // nothing to compare with, so all its rates are 0.
  os.table = {FakeProcesses::proc(100, 5, 0, 1000, 0)};
  m.update(gpu);
  EXPECT_EQ(get(100).CPU, 0);
  EXPECT_EQ(get(100).ReadRate, 0);
  clock.advance(std::chrono::seconds(1));
  // Reads rose by 4096 and writes by 512 over 1 s.
  os.table = {FakeProcesses::proc(100, 5, 2 * kSecond, 1000 + 4096, 512)};
  m.update(gpu);
  monitor::Proc p = get(100);
  EXPECT_NEAR(p.CPU, 25, 1e-9) << "2 s of processor time in 1 s on 8 processors";
  EXPECT_NEAR(p.ReadRate, 4096, 1e-9);
  EXPECT_NEAR(p.WriteRate, 512, 1e-9);
}

TEST_F(ProcessMonitorTest, RateCases) {
  struct Case {
    const char* what;
    os::procRaw before, after;
    int64_t elapsed100ns;
    double cpu, read, write;
  };
  // Traces: the normal case is 1 s of CPU over 2 s on 8 processors, which is 6.25 %, with 100 and
  // 200 bytes over 2 s. A new creation time zeroes every rate despite large rises. Only the
  // counters that fell are zeroed: CPU and reads fell, while writes rose by 100 in 1 s. Process 0
  // and zero elapsed time give 0 throughout.
  const Case cases[] = {
      {"normal", FakeProcesses::proc(7, 1, 0, 0, 0), FakeProcesses::proc(7, 1, kSecond, 100, 200),
       2 * kSecond, 100.0 / 8 / 2, 50, 100},
      {"pid reused by a new process", FakeProcesses::proc(7, 1, 0, 0, 0),
       FakeProcesses::proc(7, 2, 50 * kSecond, 1 << 30, 1 << 30), kSecond, 0, 0, 0},
      {"counters went backwards", FakeProcesses::proc(7, 1, 5 * kSecond, 900, 900),
       FakeProcesses::proc(7, 1, kSecond, 100, 1000), kSecond, 0, 0, 100},
      {"process 0 is always idle", FakeProcesses::proc(0, 0, 0, 0, 0),
       FakeProcesses::proc(0, 0, 8 * kSecond, 0, 0), kSecond, 0, 0, 0},
      {"no time passed", FakeProcesses::proc(7, 1, 0, 0, 0),
       FakeProcesses::proc(7, 1, kSecond, 100, 100), 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // The history takes the earlier CPU time, read bytes, write bytes and creation time, in that
    // order.
    monitor::procHistory prev{c.before.CPUTime, c.before.ReadBytes, c.before.WriteBytes,
                              c.before.CreateTime};
    monitor::Proc p;
    // Copies the after reading into the Proc's raw counters, leaving the derived rates for rates
    // to set.
    static_cast<os::procRaw&>(p) = c.after;
    monitor::ProcessMonitor::rates(p, &prev, c.elapsed100ns, 8);
    EXPECT_NEAR(p.CPU, c.cpu, 1e-9) << c.what;
    EXPECT_NEAR(p.ReadRate, c.read, 1e-9) << c.what;
    EXPECT_NEAR(p.WriteRate, c.write, 1e-9) << c.what;
  }
}

TEST_F(ProcessMonitorTest, ReusedPidStartsAgainAtZero) {
  // Creation time 222 replaces 111, so 40 s of CPU is not counted. A second later, 1 s over 1 s on
  // 8 processors gives 12.5 %.
  os.table = {FakeProcesses::proc(300, 111, 0)};
  m.update(gpu);
  clock.advance(std::chrono::seconds(1));
  os.table = {FakeProcesses::proc(300, 222, 40 * kSecond)};
  m.update(gpu);
  EXPECT_EQ(get(300).CPU, 0);
  EXPECT_EQ(get(300).CreateTime, 222);
  clock.advance(std::chrono::seconds(1));
  os.table = {FakeProcesses::proc(300, 222, 41 * kSecond)};
  m.update(gpu);
  EXPECT_NEAR(get(300).CPU, 12.5, 1e-9) << "measured from the new process's first reading";
}

TEST_F(ProcessMonitorTest, EndedProcessesAreForgotten) {
  // Pid 2 is missing from the second table and is dropped. When it returns with 9 s of CPU it is
  // treated as a first reading.
  os.table = {FakeProcesses::proc(1, 1, 0), FakeProcesses::proc(2, 1, 0)};
  m.update(gpu);
  clock.advance(std::chrono::seconds(1));
  os.table = {FakeProcesses::proc(1, 1, kSecond)};
  m.update(gpu);
  EXPECT_FALSE(m.get(2).has_value());
  EXPECT_EQ(m.snapshot().size(), 1u);
  clock.advance(std::chrono::seconds(1));
  os.table = {FakeProcesses::proc(1, 1, kSecond), FakeProcesses::proc(2, 1, 9 * kSecond)};
  m.update(gpu);
  EXPECT_EQ(get(2).CPU, 0) << "no history kept while it was gone";
}

TEST_F(ProcessMonitorTest, KeepsTheSystemsOrderAndFindsByPid) {
  // The second update adds 1, 2 and 4 s of CPU over 1 s on 8 processors, which gives 12.5, 25 and
  // 50 %, and the system's order 900, 4, 77 is kept.
  os.table = {FakeProcesses::proc(900, 1), FakeProcesses::proc(4, 1), FakeProcesses::proc(77, 1)};
  m.update(gpu);
  clock.advance(std::chrono::seconds(1));
  os.table = {FakeProcesses::proc(900, 1, kSecond), FakeProcesses::proc(4, 1, 2 * kSecond),
              FakeProcesses::proc(77, 1, 4 * kSecond)};
  m.update(gpu);
  auto snap = m.snapshot();
  ASSERT_EQ(snap.size(), 3u);
  EXPECT_EQ(snap[0].PID, 900u);
  EXPECT_EQ(snap[1].PID, 4u);
  EXPECT_EQ(snap[2].PID, 77u);
  EXPECT_NEAR(get(900).CPU, 12.5, 1e-9);
  EXPECT_NEAR(get(4).CPU, 25, 1e-9);
  EXPECT_NEAR(get(77).CPU, 50, 1e-9);
  EXPECT_FALSE(m.get(5).has_value());
}

TEST_F(ProcessMonitorTest, GraphicsFiguresComeFromTheSample) {
  os.table = {FakeProcesses::proc(10, 1), FakeProcesses::proc(11, 1)};
  // GPU and VRAM come from the sample's byPID and vramByPID; pid 11 has no entry, so it gets 0.
  gpu.byPID[10] = 42.5;
  gpu.vramByPID[10] = 3ull << 30;
  m.update(gpu);
  EXPECT_DOUBLE_EQ(get(10).GPU, 42.5);
  EXPECT_EQ(get(10).VRAM, 3ull << 30);
  EXPECT_EQ(get(11).GPU, 0);
  EXPECT_EQ(get(11).VRAM, 0u);
}

TEST_F(ProcessMonitorTest, FailedTableReadKeepsTheLastTable) {
  os.table = {FakeProcesses::proc(10, 1)};
  m.update(gpu);
  clock.advance(std::chrono::seconds(1));
  // The fake now fails the table read.
  os.fail = true;
  m.update(gpu);
  ASSERT_EQ(m.snapshot().size(), 1u) << "an unreadable table is not an empty one";
  EXPECT_TRUE(m.get(10).has_value());
  os.fail = false;
  clock.advance(std::chrono::seconds(1));
  os.table = {FakeProcesses::proc(10, 1, kSecond)};
  m.update(gpu);
  EXPECT_NEAR(get(10).CPU, 6.25, 1e-9) << "1 s of processor time over the 2 s since the last "
                                          "reading, on 8 processors";
}

TEST_F(ProcessMonitorTest, MemIsPrivateOrElseWorkingSet) {
  monitor::Proc p;
  // Mem gives WorkingSet while PrivateWS is unset and prefers PrivateWS once it is set.
  p.WorkingSet = 500;
  EXPECT_EQ(p.Mem(), 500u);
  p.PrivateWS = 200;
  EXPECT_EQ(p.Mem(), 200u);
}

TEST_F(ProcessMonitorTest, SnapshotIsACopy) {
  os.table = {FakeProcesses::proc(10, 1)};
  m.update(gpu);
  // Changing the copy leaves the monitor's own table untouched.
  auto snap = m.snapshot();
  snap[0].CPU = 99;
  EXPECT_EQ(get(10).CPU, 0);
}

}  // namespace
