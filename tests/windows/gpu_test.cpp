// Graphics adapters from DXGI and the graphics counters.
#include <windows.h>

#include <gtest/gtest.h>

#include "monitor/gpu_counters.h"
#include "monitor/gpu_list.h"
#include "os/windows/factory.h"
#include "os/windows/pdh_query.h"
#include "util/clock.h"

namespace {

using namespace os::win;

TEST(WinGpu, AdaptersAreSaneOrNone) {
  // With no counter query, adapters come from DXGI only.
  auto gpu = makeGpu(nullptr);
  const auto adapters = gpu->adapters();
  for (const os::GpuAdapter& a : adapters) {
    // The LUID text has a fixed width of 26 characters starting with luid_0x.
    EXPECT_EQ(a.luid.size(), 26u) << a.luid;
    EXPECT_EQ(a.luid.rfind("luid_0x", 0), 0u) << a.luid;
    EXPECT_EQ(a.name.find('\0'), std::string::npos);
  }
  // The same answer twice: nothing is left half-released between calls.
  EXPECT_EQ(gpu->adapters().size(), adapters.size());
  const auto listed = monitor::listGPUs(*gpu);
  // listGPUs may leave adapters out but never adds any.
  EXPECT_LE(listed.size(), adapters.size());
  for (const monitor::GPUInfo& g : listed) EXPECT_FALSE(g.LUID.empty());
  // The skip comes last, so every check above still runs when there are no adapters.
  if (adapters.empty()) GTEST_SKIP() << "DXGI lists no adapter here";
}

TEST(WinGpu, CountersWithoutAQueryReadNothing) {
  auto gpu = makeGpu(nullptr);
  os::GpuReading r;
  // Without a query, read leaves the reading empty and reports that no counters exist.
  gpu->read(r);
  EXPECT_FALSE(r.countersExist);
  EXPECT_TRUE(r.engines.empty());
  EXPECT_TRUE(r.processMemory.empty());
  EXPECT_TRUE(r.adapterMemory.empty());
}

TEST(WinGpu, CountersFromTheQuery) {
  auto query = PdhQuery::open();
  ASSERT_NE(query, nullptr);
  auto gpu = makeGpu(query);
  monitor::gpuCounters counters(*gpu);
  // The first read sets a baseline; the second, 200 ms later, gives percentages that must lie
  // between 0 and 100.
  counters.read(util::systemClock().monotonic());
  Sleep(200);
  const monitor::gpuSample s = counters.read(util::systemClock().monotonic());
  EXPECT_GE(s.total, 0.0);
  EXPECT_LE(s.total, 100.0);
  for (const auto& [pid, v] : s.byPID) {
    EXPECT_GE(v, 0.0) << pid;
    EXPECT_LE(v, 100.0) << pid;
  }
  // The range checks run even when no counters exist; only after them is the test marked skipped.
  if (!s.countersExist) GTEST_SKIP() << "this system publishes no GPU engine counters";
}

}  // namespace
