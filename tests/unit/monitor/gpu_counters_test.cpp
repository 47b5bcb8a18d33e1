/*
 * Checks monitor::gpuCounters, which takes one sample from a graphics source and derives
 * per-process, per-adapter and overall load, plus memory use. Percentage readings are used as
 * given. Busy-time readings become utilisation from the rise since the same client key's previous
 * read, divided by the monotonic time that has passed. For each process, engines of one type on
 * one adapter add up, its busiest type counts, and across adapters the busier one counts, capped
 * at 100. Adapter figures are capped at 100 and the total is the busiest adapter; tests build
 * their own gpuCounters because it keeps history between reads.
 */
#include "monitor/gpu_counters.h"

#include <gtest/gtest.h>

#include "fakes/fake_gpu.h"
#include "fakes/manual_clock.h"

namespace {

using fakes::FakeGpu;
// Two distinct adapter keys; the tests use them only to tell adapters apart.
const std::string kA = "luid_0x00000000_0x0000c3b2";
const std::string kB = "luid_0x00000000_0x0000d001";

// A single read at a zero time, which is enough for percentage readings because they need no
// earlier reading.
monitor::gpuSample sampleOf(std::vector<os::GpuEngineReading> engines) {
  FakeGpu gpu;
  gpu.next.countersExist = true;
  gpu.next.engines = std::move(engines);
  monitor::gpuCounters c(gpu);
  return c.read(util::MonoTime{});
}

TEST(GpuCounters, ProcessFigureIsItsBusiestEngineTypeOnOneAdapter) {
  // The two 3D engines add up to 80 and Copy is 90, so the figure is the busiest engine type, not
  // the sum of all types.
  auto s = sampleOf({FakeGpu::percent(42, kA, "3D", 30), FakeGpu::percent(42, kA, "3D", 50),
                     FakeGpu::percent(42, kA, "Copy", 90)});
  EXPECT_DOUBLE_EQ(s.byPID[42], 90) << "not 170 and not 80";
}

TEST(GpuCounters, AdapterSumsAreCappedAndTotalIsTheBusiestAdapter) {
  // On kA the 3D load of two processes sums to 130 and is capped at 100. The total is the busiest
  // adapter, while per-process figures stay as read.
  auto s = sampleOf({FakeGpu::percent(1, kA, "3D", 70), FakeGpu::percent(2, kA, "3D", 60),
                     FakeGpu::percent(3, kB, "VideoDecode", 20)});
  EXPECT_DOUBLE_EQ(s.byLUID[kA], 100);
  EXPECT_DOUBLE_EQ(s.byLUID[kB], 20);
  EXPECT_DOUBLE_EQ(s.total, 100);
  EXPECT_DOUBLE_EQ(s.byPID[1], 70);
  EXPECT_DOUBLE_EQ(s.byPID[2], 60);
}

TEST(GpuCounters, OneProcessOnTwoAdaptersTakesTheBusierOne) {
  auto s = sampleOf({FakeGpu::percent(5, kA, "3D", 80), FakeGpu::percent(5, kB, "3D", 60)});
  EXPECT_DOUBLE_EQ(s.byPID[5], 80);
  // The same engine type listed twice sums to 160, which is capped at 100.
  auto capped = sampleOf({FakeGpu::percent(6, kA, "3D", 80), FakeGpu::percent(6, kA, "3D", 80)});
  EXPECT_DOUBLE_EQ(capped.byPID[6], 100);
}

TEST(GpuCounters, BusyTimeBecomesUtilisationBetweenReadings) {
  FakeGpu gpu;
  gpu.next.countersExist = true;
  // Busy readings carry cumulative nanoseconds under a client key, the fourth argument, and
  // history is kept per key.
  gpu.next.engines = {FakeGpu::busy(9, kA, "gfx", "9:1:gfx", 1'000'000'000),
                      FakeGpu::busy(9, kA, "video", "9:1:video", 0, 2),
                      FakeGpu::busy(9, kA, "dma", "9:1:dma", 5'000'000'000)};
  monitor::gpuCounters c(gpu);
  fakes::ManualClock clock;
  auto first = c.read(clock.monotonic());
  EXPECT_DOUBLE_EQ(first.byPID[9], 0) << "a first reading has nothing to compare with";
  clock.advance(std::chrono::seconds(2));
  gpu.next.engines[0].busyNs += 500'000'000;    // 0.5 s of 2 s: 25 %
  gpu.next.engines[1].busyNs += 2'000'000'000;  // 2 s over two engines in 2 s: 50 %
  gpu.next.engines[2].busyNs = 0;               // went backwards: 0
  auto s = c.read(clock.monotonic());
  // gfx gives 25 % and video 50 %, so both the process and the adapter show 50, the busiest type,
  // not the 75 that a sum would give.
  EXPECT_NEAR(s.byPID[9], 50, 1e-9);
  EXPECT_NEAR(s.byLUID[kA], 50, 1e-9);
  clock.advance(std::chrono::seconds(1));
  // dma rose from the 0 it fell back to, up to 300 ms in 1 s, which gives 30 %; the other engines
  // did not move.
  gpu.next.engines[2].busyNs = 300'000'000;
  gpu.next.engines[1].busyNs += 0;
  gpu.next.engines[0].busyNs += 0;
  s = c.read(clock.monotonic());
  EXPECT_NEAR(s.byPID[9], 30, 1e-9) << "measured again from the value it went back to";
  s = c.read(clock.monotonic());
  EXPECT_DOUBLE_EQ(s.byPID[9], 0) << "no time passed";
}

// History follows the client key, not the pid: client-2 has no earlier reading, so its 9 s of busy
// time counts as a first reading.
TEST(GpuCounters, ANewClientStartsAtZeroEvenUnderAnOldPid) {
  FakeGpu gpu;
  gpu.next.countersExist = true;
  gpu.next.engines = {FakeGpu::busy(9, kA, "gfx", "client-1:gfx", 4'000'000'000)};
  monitor::gpuCounters c(gpu);
  fakes::ManualClock clock;
  c.read(clock.monotonic());
  clock.advance(std::chrono::seconds(1));
  gpu.next.engines = {FakeGpu::busy(9, kA, "gfx", "client-2:gfx", 9'000'000'000)};
  EXPECT_DOUBLE_EQ(c.read(clock.monotonic()).byPID[9], 0);
}

TEST(GpuCounters, MemoryIsSummedPerProcessAndPerAdapter) {
  FakeGpu gpu;
  gpu.next.countersExist = true;
  // Process 10 appears on kA and kB, so its dedicated memory is 1000 + 500 and its shared memory
  // 10 + 5. Adapter figures likewise sum kA's two entries, 4000 + 1000 and 100 + 50.
  gpu.next.processMemory = {{10, kA, 1000, 10}, {10, kB, 500, 5}, {11, kA, 7, 0}};
  gpu.next.adapterMemory = {{kA, 4000, 100}, {kA, 1000, 50}, {kB, 10, 0}};
  monitor::gpuCounters c(gpu);
  auto s = c.read(util::MonoTime{});
  EXPECT_EQ(s.vramByPID[10], 1500u);
  EXPECT_EQ(s.sharedByPID[10], 15u);
  EXPECT_EQ(s.vramOf(11), 7u);
  // vramOf answers 0 for a pid that has no entry.
  EXPECT_EQ(s.vramOf(12), 0u);
  EXPECT_EQ(s.dedicatedUsed[kA], 5000u);
  EXPECT_EQ(s.sharedUsed[kA], 150u);
  EXPECT_EQ(s.dedicatedUsed[kB], 10u);
}

TEST(GpuCounters, NoCountersNoFigures) {
  // A default FakeGpu reports no counters, so the sample has no figures, its total is 0 and gpuOf
  // gives 0.
  FakeGpu gpu;
  monitor::gpuCounters c(gpu);
  auto s = c.read(util::MonoTime{});
  EXPECT_FALSE(s.countersExist);
  EXPECT_TRUE(s.byPID.empty());
  EXPECT_EQ(s.total, 0);
  EXPECT_EQ(s.gpuOf(42), 0);
}

}  // namespace
