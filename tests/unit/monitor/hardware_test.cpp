/*
 * Checks detectHardware, which builds a Hardware record from a counters source's facts, memory
 * reading and power status together with the adapter list. The CPU name is trimmed and its inner
 * spaces are collapsed, and the build string becomes a number, 0 when it is empty. A missing
 * physical core count takes the logical one, and zero counts are raised to 1. Also checks the
 * uptime fallback.
 */
#include "monitor/hardware.h"

#include <gtest/gtest.h>

#include "fakes/fake_counters.h"
#include "fakes/fake_gpu.h"
#include "monitor/uptime.h"

namespace {

TEST(Hardware, DetectedFromTheSystemsFacts) {
  fakes::FakeCounters counters;
  fakes::FakeGpu gpu;
  // The facts hold the CPU name, the build string, the logical cores and the physical cores, in
  // that order.
  counters.facts = os::HardwareFacts{" AMD  Ryzen 7 ", "19045", 16, 8};
  counters.power.hasBattery = true;
  counters.next.memoryOk = true;
  counters.next.memory.TotalPhys = 32ull << 30;
  os::GpuAdapter igpu, dgpu;
  igpu.name = "iGPU";
  igpu.vendorId = 0x1002;
  igpu.luid = "a";
  igpu.dedicatedBytes = 512ull << 20;
  dgpu.name = "dGPU";
  dgpu.vendorId = 0x1002;
  dgpu.luid = "b";
  dgpu.dedicatedBytes = 16ull << 30;
  gpu.list = {igpu, dgpu};
  monitor::Hardware h = monitor::detectHardware(counters, gpu);
  EXPECT_EQ(h.CPUName, "AMD Ryzen 7");
  EXPECT_EQ(h.WindowsBuild, 19045);
  EXPECT_EQ(h.LogicalCores, 16);
  EXPECT_EQ(h.PhysicalCores, 8);
  EXPECT_EQ(h.RAMBytes, 32ull << 30);
  EXPECT_TRUE(h.HasBattery);
  ASSERT_EQ(h.GPUs.size(), 2u);
  // The main GPU is the one with more dedicated memory, 16 GiB against 512 MiB, and its presence
  // makes hasDedicatedGPU true.
  EXPECT_EQ(h.mainGPU()->Name, "dGPU");
  EXPECT_TRUE(h.hasDedicatedGPU());
  util::json j = h;
  EXPECT_EQ(j["cpuName"], "AMD Ryzen 7");
  EXPECT_EQ(j["gpus"].size(), 2u);
  EXPECT_EQ(j["windowsBuild"], 19045);
}

TEST(Hardware, MissingFactsFallBack) {
  fakes::FakeCounters counters;
  fakes::FakeGpu gpu;
  counters.facts = os::HardwareFacts{"", "", 6, std::nullopt};
  monitor::Hardware h = monitor::detectHardware(counters, gpu);
  EXPECT_EQ(h.PhysicalCores, 6) << "core information unavailable: the logical count";
  EXPECT_EQ(h.CPUName, "");
  EXPECT_EQ(h.WindowsBuild, 0);
  EXPECT_EQ(h.mainGPU(), nullptr);
  EXPECT_FALSE(h.hasDedicatedGPU());
  // Zero counts become 1 for both logical and physical cores.
  counters.facts = os::HardwareFacts{"x", "", 0, 0};
  h = monitor::detectHardware(counters, gpu);
  EXPECT_EQ(h.LogicalCores, 1) << "never 0: loads are divided by it";
  EXPECT_EQ(h.PhysicalCores, 1);
}

TEST(Hardware, UptimeFallsBackToADay) {
  fakes::FakeCounters counters;
  // With counters.up left unset, uptime falls back to 24 hours; once it is set, the value is
  // passed through.
  EXPECT_EQ(monitor::uptime(counters), std::chrono::hours(24));
  counters.up = std::chrono::seconds(300);
  EXPECT_EQ(monitor::uptime(counters), std::chrono::seconds(300));
}

}  // namespace
