/*
 * These tests split GPU counter instance names into their parts: pid, LUID, phys, eng and engine
 * type. pidFromInstance, luidFromInstance and engTypeFromInstance each read one part, and
 * parseGpuInstance gathers all of them into one GpuInstance. A missing or malformed part comes
 * back as nullopt or an empty text without spoiling the other parts.
 */
#include "os/windows/parse/gpu_instance.h"

#include <gtest/gtest.h>

namespace os::win {
namespace {

TEST(GpuInstance, Pid) {
  struct Case {
    const char* name;
    std::optional<uint32_t> want;
  };
  // The pid must open the name in lower case and be plain decimal digits up to the next underscore
  // or the end. It must also fit 32 bits: 4294967295 passes, while 4294967296, signs and letters
  // fail, and 0 is a valid pid.
  const std::vector<Case> cases = {
      {"pid_1234_luid_0x00000000_0x0000C3B2_phys_0_eng_0_engtype_3D", 1234},
      {"pid_1234_luid_0x00000000_0x0000C3B2_phys_0", 1234},
      {"pid_0_luid_0x00000000_0x0000C3B2_phys_0", 0},
      {"pid_77", 77},
      {"pid_4294967295_luid_x", 4294967295u},
      {"pid_4294967296_luid_x", std::nullopt},  // does not fit 32 bits
      {"pid_99999999999999999999999_x", std::nullopt},
      {"pid_12a_luid_0x00000000_0x0000C3B2_phys_0_eng_0_engtype_3D", std::nullopt},
      {"pid__luid_0x0", std::nullopt},
      {"pid_", std::nullopt},
      {"pid_-5_luid", std::nullopt},
      {"pid_+5_luid", std::nullopt},
      {"PID_5_luid", std::nullopt},
      {"luid_0x00000000_0x0000C3B2_phys_0", std::nullopt},
      {"xpid_5", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(pidFromInstance(c.name), c.want) << c.name;
}

TEST(GpuInstance, Luid) {
  struct Case {
    const char* name;
    const char* want;
  };
  // The result is luid_ plus at most the two hex groups after it, in lower case, so a second luid_
  // or a trailing _phys is left out. A cut-short tail comes back as it stands, and an upper-case
  // LUID_ gives an empty text.
  const std::vector<Case> cases = {
      {"pid_1234_luid_0x00000000_0x0000C3B2_phys_0_eng_0_engtype_3D", "luid_0x00000000_0x0000c3b2"},
      {"luid_0x00000001_0x0000D1B5_phys_0", "luid_0x00000001_0x0000d1b5"},
      {"LUID_0x00000001_0x0000D1B5_phys_0", ""},
      {"pid_1_luid_0x0000", "luid_0x0000"},  // ends early
      {"pid_1_luid_", "luid_"},
      {"pid_1_phys_0", ""},
      {"luid_0xAAAAAAAA_0xBBBBBBBB_luid_0xCCCCCCCC_0xDDDDDDDD", "luid_0xaaaaaaaa_0xbbbbbbbb"},
  };
  for (const auto& c : cases) EXPECT_EQ(luidFromInstance(c.name), c.want) << c.name;
}

TEST(GpuInstance, EngineType) {
  struct Case {
    const char* name;
    const char* want;
  };
  // Everything after engtype_ is taken, underscores included, so Compute_1 stays whole; a name
  // without engtype_ gives an empty text.
  const std::vector<Case> cases = {
      {"pid_1234_luid_0x00000000_0x0000C3B2_phys_0_eng_0_engtype_3D", "3D"},
      {"pid_1_luid_0x00000000_0x0000C3B2_phys_0_eng_3_engtype_VideoDecode", "VideoDecode"},
      {"pid_1_luid_0x00000000_0x0000C3B2_phys_0_eng_5_engtype_Compute_1", "Compute_1"},
      {"pid_1_luid_0x00000000_0x0000C3B2_phys_0_eng_5_engtype_", ""},
      {"pid_1_luid_0x00000000_0x0000C3B2_phys_0", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(engTypeFromInstance(c.name), c.want) << c.name;
}

TEST(GpuInstance, AllParts) {
  GpuInstance g = parseGpuInstance("pid_1234_luid_0x00000000_0x0000D1B5_phys_1_eng_3_engtype_3D");
  EXPECT_EQ(g.pid, 1234u);
  EXPECT_EQ(g.luid, "luid_0x00000000_0x0000d1b5");
  EXPECT_EQ(g.phys, 1u);
  EXPECT_EQ(g.eng, 3u);
  EXPECT_EQ(g.engType, "3D");

  // An adapter-wide name has no pid and no engine, yet its luid and phys still parse.
  GpuInstance adapter = parseGpuInstance("luid_0x00000000_0x0000D1B5_phys_0");
  EXPECT_EQ(adapter.pid, std::nullopt);
  EXPECT_EQ(adapter.luid, "luid_0x00000000_0x0000d1b5");
  EXPECT_EQ(adapter.phys, 0u);
  EXPECT_EQ(adapter.eng, std::nullopt);
  EXPECT_EQ(adapter.engType, "");

  // phys_x and an empty eng_ leave both numbers nullopt, while the engine type after them still
  // reads.
  GpuInstance bad = parseGpuInstance("pid_1_luid_0x0_0x0_phys_x_eng__engtype_Copy");
  EXPECT_EQ(bad.phys, std::nullopt);
  EXPECT_EQ(bad.eng, std::nullopt);
  EXPECT_EQ(bad.engType, "Copy");
}

}  // namespace
}  // namespace os::win
