// Linux graphics adapters and per-process use from fixture trees.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "fakes/manual_clock.h"
#include "monitor/gpu_counters.h"
#include "monitor/gpu_list.h"
#include "os/linux/factory.h"
#include "unit/os/linux/fixture_tree.h"

namespace {

using testing_linux::fixture;
using testing_linux::FixtureCopy;
// Binary units, so figures compare exactly with the byte counts the backend derives from the
// fixture: 24 * GiB is 25,769,803,776 bytes.
constexpr uint64_t GiB = 1ull << 30, MiB = 1ull << 20;

TEST(LinuxGpu, AdaptersFromDrmCards) {
  auto gpu = os::lnx::makeGpu(fixture("machine"), "");
  auto adapters = gpu->adapters();
  // The backend returns three adapters in this order: the card at 0000:03:00.0, then 0000:00:02.0,
  // then one flagged as software.
  ASSERT_EQ(adapters.size(), 3u);
  EXPECT_EQ(adapters[0].luid, "0000:03:00.0");
  EXPECT_EQ(adapters[0].vendorId, 0x1002u);
  EXPECT_EQ(adapters[0].name, "AMD Radeon RX 7900 XT/7900 XTX/7900M");
  EXPECT_EQ(adapters[0].dedicatedBytes, 24 * GiB);
  EXPECT_EQ(adapters[0].sharedBytes, 16 * GiB);
  EXPECT_FALSE(adapters[0].software);
  EXPECT_EQ(adapters[1].luid, "0000:00:02.0");
  EXPECT_EQ(adapters[1].name, "Intel AlderLake-S GT1");
  EXPECT_TRUE(adapters[2].software) << "a boot frame buffer draws nothing";

  // After listing and sorting, two entries remain, so the software adapter is not among them. The
  // discrete AMD card sorts ahead of the integrated Intel one.
  auto listed = monitor::listGPUs(*gpu);
  monitor::sortGPUs(listed);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].Vendor, "AMD");
  EXPECT_FALSE(listed[0].Integrated);
  EXPECT_EQ(listed[1].Vendor, "Intel");
  EXPECT_TRUE(listed[1].Integrated);
}

TEST(LinuxGpu, ClientsFromFdinfoCountedOnce) {
  auto gpu = os::lnx::makeGpu(fixture("machine"), "");
  os::GpuReading r;
  gpu->read(r);
  EXPECT_TRUE(r.countersExist);
  std::vector<std::string> ids;
  for (const auto& e : r.engines) {
    // Each id joins the adapter address, the DRM client id and the engine name with '#'. Sorting
    // the "pid id" strings makes the check independent of the order in which fdinfo files were
    // read.
    ids.push_back(std::to_string(e.pid) + " " + e.id);
    // The readings are running totals, so a percentage needs two readings, as the utilisation test
    // below takes.
    EXPECT_TRUE(e.cumulative);
  }
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids,
            (std::vector<std::string>{"1200 0000:03:00.0#42#compute", "1200 0000:03:00.0#42#dec",
                                      "1200 0000:03:00.0#42#gfx", "1200 0000:03:00.0#43#compute",
                                      "1200 0000:03:00.0#43#dec", "1200 0000:03:00.0#43#gfx",
                                      "1300 0000:00:02.0#7#render", "1300 0000:00:02.0#7#video"}))
      << "client 42 is open twice in 1200 and once in 1800: counted once, for 1200";
  // The Intel client's video engine carries a capacity of 2, which divides its busy time in the
  // utilisation test.
  auto video = std::find_if(r.engines.begin(), r.engines.end(),
                            [](const auto& e) { return e.engType == "video"; });
  ASSERT_NE(video, r.engines.end());
  EXPECT_EQ(video->capacity, 2u);

  // Memory is summed because one pid can hold several clients. Pid 1800 never appears, because its
  // only client, 42, is already counted for 1200.
  uint64_t vram1200 = 0, shared1200 = 0, shared1300 = 0;
  for (const auto& m : r.processMemory) {
    if (m.pid == 1200) {
      vram1200 += m.dedicated;
      shared1200 += m.shared;
    }
    if (m.pid == 1300) shared1300 += m.shared;
    EXPECT_NE(m.pid, 1800u);
  }
  EXPECT_EQ(vram1200, 1 * GiB + 1 * MiB);
  EXPECT_EQ(shared1200, 2 * MiB);
  EXPECT_EQ(shared1300, 4 * MiB);
  // Only the AMD adapter reports memory use for the whole adapter in this fixture.
  ASSERT_EQ(r.adapterMemory.size(), 1u);
  EXPECT_EQ(r.adapterMemory[0].luid, "0000:03:00.0");
  EXPECT_EQ(r.adapterMemory[0].dedicatedUsed, 3 * GiB);
  EXPECT_EQ(r.adapterMemory[0].sharedUsed, 256 * MiB);
}

TEST(LinuxGpu, UtilisationBetweenTwoReadings) {
  // This test uses a copy of the tree, because it rewrites fdinfo files between the two readings.
  FixtureCopy tree("machine");
  auto gpu = os::lnx::makeGpu(tree.root(), "");
  monitor::gpuCounters counters(*gpu);
  fakes::ManualClock clock;
  // The first reading only sets the baseline; the second, one simulated second later, yields
  // percentages.
  counters.read(clock.monotonic());
  clock.advance(std::chrono::seconds(1));
  const char* amd =
      "drm-driver:\tamdgpu\ndrm-pdev:\t0000:03:00.0\ndrm-client-id:\t42\n"
      "drm-memory-vram:\t1048576 KiB\ndrm-engine-gfx:\t5600000000 ns\ndrm-engine-dec:\t200000100 "
      "ns\n";
  // Both descriptors carry client 42, which is counted once, so the gfx time is not doubled to 120
  // %.
  tree.write("proc/1200/fdinfo/5", amd);
  tree.write("proc/1200/fdinfo/6", amd);
  // A video time of 1 s over one second, spread across two engines, gives 1 / 2 = 50 %.
  tree.write("proc/1300/fdinfo/7",
             "drm-pdev:\t0000:00:02.0\ndrm-client-id:\t7\ndrm-engine-render:\t2000000 ns\n"
             "drm-engine-capacity-video:\t2\ndrm-engine-video:\t1000001000 ns\n");
  monitor::gpuSample s = counters.read(clock.monotonic());
  EXPECT_NEAR(s.byPID[1200], 60, 1e-6) << "gfx busy 0.6 s of 1 s beats dec at 20 %";
  EXPECT_NEAR(s.byPID[1300], 50, 1e-6) << "1 s over two video engines";
  EXPECT_NEAR(s.byLUID["0000:03:00.0"], 60, 1e-6);
  // The total is 60, not 60 + 50, because 1200 and 1300 use different adapters. In the NVIDIA
  // test, two processes on one card add up to the total.
  EXPECT_NEAR(s.total, 60, 1e-6);
  // 1048576 KiB is exactly 1 GiB for client 42. The extra 1 MiB comes from the fixture's other
  // entries for 1200.
  EXPECT_EQ(s.vramByPID[1200], 1 * GiB + 1 * MiB);
}

TEST(LinuxGpu, NoCardsAndNoNvml) {
  // The library name given here does not load, and "bare" has no cards, so there are neither
  // adapters nor counters.
  auto gpu = os::lnx::makeGpu(fixture("bare"), "libnvidia-ml-absent-for-test.so.1");
  EXPECT_TRUE(gpu->adapters().empty());
  os::GpuReading r;
  gpu->read(r);
  EXPECT_FALSE(r.countersExist);
  EXPECT_TRUE(r.engines.empty());
}

TEST(LinuxGpu, ThisMachine) {
  // This VM has no graphics adapter and no NVIDIA library: empty figures, no crash.
  auto gpu = os::lnx::makeGpu();
  os::GpuReading r;
  gpu->read(r);
  for (const auto& a : gpu->adapters()) EXPECT_FALSE(a.luid.empty());
  if (gpu->adapters().empty()) {
    EXPECT_FALSE(r.countersExist);
  }
}

}  // namespace

namespace {

TEST(LinuxGpu, NvidiaCardsThroughTheManagementLibrary) {
  FixtureCopy tree("bare");
  // One of the two cards also has a DRM device; the other is known to the library alone.
  std::string dev = tree.root() + "sys/devices/pci0000:00/0000:01:00.0/";
  std::filesystem::create_directories(dev);
  std::filesystem::create_directories(tree.root() + "sys/class/drm/card0");
  // The link is relative: from sys/class/drm/card0 it climbs three levels to sys/, so it resolves
  // to sys/devices/pci0000:00/0000:01:00.0, the folder given vendor 0x10de below.
  std::filesystem::create_symlink("../../../devices/pci0000:00/0000:01:00.0",
                                  tree.root() + "sys/class/drm/card0/device");
  tree.write("sys/devices/pci0000:00/0000:01:00.0/vendor", "0x10de\n");
  tree.write("sys/devices/pci0000:00/0000:01:00.0/device", "0x2684\n");
  auto gpu = os::lnx::makeGpu(tree.root(), QUORVANE_FAKE_NVML);
  auto adapters = gpu->adapters();
  ASSERT_EQ(adapters.size(), 2u);
  EXPECT_EQ(adapters[0].luid, "0000:01:00.0");
  EXPECT_EQ(adapters[0].name, "NVIDIA GeForce RTX 4090") << "the library's name";
  EXPECT_EQ(adapters[0].dedicatedBytes, 24 * GiB);
  EXPECT_EQ(adapters[1].luid, "0000:0a:00.0");
  EXPECT_EQ(adapters[1].vendorId, 0x10deu);
  EXPECT_EQ(adapters[1].dedicatedBytes, 6 * GiB);

  monitor::gpuCounters counters(*gpu);
  // A single reading already yields percentages here, unlike the fdinfo path, which needs a
  // baseline.
  monitor::gpuSample s = counters.read(util::MonoTime{});
  EXPECT_TRUE(s.countersExist);
  EXPECT_DOUBLE_EQ(s.byPID[4242], 70) << "the busiest sample of the process";
  EXPECT_DOUBLE_EQ(s.byPID[4343], 15);
  EXPECT_DOUBLE_EQ(s.total, 85) << "both processes draw on the same card";
  EXPECT_EQ(s.vramByPID[4242], 2 * GiB) << "listed as drawing and computing, counted once";
  EXPECT_EQ(s.vramOf(4343), 0u) << "memory the driver does not report";
  EXPECT_EQ(s.dedicatedUsed["0000:01:00.0"], 5 * GiB);
  EXPECT_EQ(s.dedicatedUsed["0000:0a:00.0"], 1 * GiB);
}

TEST(LinuxGpu, MissingLibraryOrSymbolsLeaveNvidiaOut) {
  auto gpu = os::lnx::makeGpu(fixture("bare"), "/nonexistent/libnvidia-ml.so.1");
  EXPECT_TRUE(gpu->adapters().empty());
  // libc loads but lacks the library's functions, so it is treated like a missing library.
  auto notNvml = os::lnx::makeGpu(fixture("bare"), "libc.so.6");  // loads, but is not the library
  EXPECT_TRUE(notNvml->adapters().empty());
  os::GpuReading r;
  notNvml->read(r);
  EXPECT_FALSE(r.countersExist);
}

}  // namespace
