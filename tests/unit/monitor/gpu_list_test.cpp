/*
 * Checks the graphics adapter list. It covers vendor names from numeric vendor ids, the integrated
 * rule, listGPUs turning a source's adapters into GPUInfo entries, sortGPUs ordering, and the JSON
 * form of GPUInfo. listGPUs drops entries that are software or repeats, trims names and
 * lower-cases LUIDs, which serve as the key for joining other figures.
 */
#include "monitor/gpu_list.h"

#include <gtest/gtest.h>

#include "fakes/fake_gpu.h"

namespace {

constexpr uint64_t GiB = 1ull << 30, MiB = 1ull << 20;

os::GpuAdapter adapter(std::string name, uint32_t vendor, std::string luid, uint64_t dedicated) {
  os::GpuAdapter a;
  a.name = std::move(name);
  a.vendorId = vendor;
  a.luid = std::move(luid);
  a.dedicatedBytes = dedicated;
  return a;
}

TEST(GpuList, VendorNames) {
  // Unknown ids, zero included, give an empty name rather than a placeholder.
  const std::pair<uint32_t, const char*> cases[] = {
      {0x1002, "AMD"}, {0x1022, "AMD"},   {0x10DE, "NVIDIA"}, {0x5143, "Qualcomm"},
      {0x8086, "Intel"}, {0x1AF4, ""}, {0, ""}};
  for (auto [id, name] : cases) EXPECT_EQ(monitor::vendorName(id), name) << std::hex << id;
}

TEST(GpuList, IntegratedRule) {
  struct Case {
    uint32_t vendor;
    uint64_t dedicated;
    const char* name;
    bool integrated;
  };
  // The rule reads the name as well as the memory size: two Intel adapters with 2 GiB each come
  // out differently. For NVIDIA and AMD here, less than 1 GiB of dedicated memory counts as
  // integrated and 1 GiB or more does not.
  const Case cases[] = {
      {0x8086, 2 * GiB, "Intel(R) ARC(TM) A380", false},
      {0x8086, 2 * GiB, "Intel(R) UHD Graphics 770", true},
      {0x8086, 4 * GiB, "Intel(R) Iris(R) Xe Graphics", false},
      {0x10DE, 512 * MiB, "NVIDIA GeForce MX", true},
      {0x10DE, GiB, "NVIDIA GeForce GT 1030", false},
      {0x1002, GiB - 1, "AMD Radeon(TM) Graphics", true},
      {0x1002, 16 * GiB, "AMD Radeon RX 7800 XT", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(monitor::isIntegrated(c.vendor, c.dedicated, c.name), c.integrated) << c.name;
}

TEST(GpuList, SkipsSoftwareAndBasicRenderAndRepeatedIds) {
  fakes::FakeGpu gpu;
  os::GpuAdapter soft = adapter("llvmpipe", 0, "soft", 0);
  soft.software = true;
  // Five adapters go in and two come out. The software one, Microsoft Basic Render Driver, and a
  // second listing whose LUID matches the first apart from letter case are dropped. The kept name
  // loses its surrounding spaces and tab.
  gpu.list = {adapter("  NVIDIA GeForce RTX 4070 \t", 0x10DE, "LUID_0x00000000_0x0000D001", 12 * GiB),
              soft,
              adapter("Microsoft Basic Render Driver", 0x1414, "luid_0x00000000_0x0000aaaa", 0),
              adapter("Second listing", 0x10DE, "luid_0x00000000_0x0000d001", 12 * GiB),
              adapter("Intel(R) UHD Graphics", 0x8086, "luid_0x00000000_0x0000c3b2", 128 * MiB)};
  auto list = monitor::listGPUs(gpu);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].Name, "NVIDIA GeForce RTX 4070");
  EXPECT_EQ(list[0].Vendor, "NVIDIA");
  EXPECT_EQ(list[0].LUID, "luid_0x00000000_0x0000d001") << "lower case, the join key";
  EXPECT_FALSE(list[0].Integrated);
  EXPECT_EQ(list[1].Vendor, "Intel");
  EXPECT_TRUE(list[1].Integrated);
}

// Expected order: most dedicated memory first, equal amounts in their input order, and an adapter
// with none last.
TEST(GpuList, SortedByDedicatedMemoryStable) {
  std::vector<monitor::GPUInfo> gpus(4);
  gpus[0].Name = "small";
  gpus[0].DedicatedBytes = GiB;
  gpus[1].Name = "big-first";
  gpus[1].DedicatedBytes = 8 * GiB;
  gpus[2].Name = "none";
  gpus[3].Name = "big-second";
  gpus[3].DedicatedBytes = 8 * GiB;
  monitor::sortGPUs(gpus);
  EXPECT_EQ(gpus[0].Name, "big-first");
  EXPECT_EQ(gpus[1].Name, "big-second");
  EXPECT_EQ(gpus[2].Name, "small");
  EXPECT_EQ(gpus[3].Name, "none");
}

// The LUID stays out of the JSON; the other fields appear under camelCase keys.
TEST(GpuList, JsonLeavesTheLuidOut) {
  monitor::GPUInfo g;
  g.Name = "X";
  g.LUID = "luid_x";
  util::json j = g;
  EXPECT_FALSE(j.contains("luid"));
  EXPECT_FALSE(j.contains("LUID"));
  EXPECT_EQ(j["name"], "X");
  EXPECT_TRUE(j.contains("dedicatedBytes"));
  EXPECT_TRUE(j.contains("integrated"));
}

}  // namespace
