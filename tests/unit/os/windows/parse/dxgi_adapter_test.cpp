/*
 * These tests check how raw DXGI adapter descriptions are read. desc1 writes a buffer of
 * kAdapterDesc1Size bytes field by field, and parseAdapterDesc1 reads it back into a description.
 * adapterFromDesc turns that description into the shown adapter: a trimmed name, a vendor name,
 * the LUID text and the integrated flag. adaptersFromDescs applies this to a whole list and
 * filters it. The tests follow that path from bytes to the final list, so a change to a field
 * offset, a vendor id or a memory threshold shows up here.
 */
#include "os/windows/parse/dxgi_adapter.h"

#include <gtest/gtest.h>

#include "unit/os/windows/parse/byte_builder.h"

namespace os::win {
namespace {

using testbuf::Bytes;
constexpr uint64_t GiB = 1ull << 30, MiB = 1ull << 20;

// Only the fields the parser is tested on can be set; desc1 fills the rest of the buffer with
// fixed values.
struct Desc {
  std::u16string description;
  uint32_t vendor = 0;
  uint64_t dedicated = 0;
  uint64_t shared = 0;
  uint32_t luidLow = 0;
  uint32_t luidHigh = 0;
  uint32_t flags = 0;
};

// The description takes 128 UTF-16 units, or 256 bytes. The ids start at 256, the 64-bit memory
// sizes at 272, the LUID low and high parts sit at 296 and 300, and the flags at 304. The text is
// cut to 128 units, and the last argument to utf16 is true only when the text is shorter than
// that.
std::vector<uint8_t> desc1(const Desc& d) {
  Bytes b(kAdapterDesc1Size);
  b.utf16(0, d.description.substr(0, 128), d.description.size() < 128);
  b.u32(256, d.vendor);
  b.u32(260, 0x2484);      // device id
  b.u32(264, 0x12345678);  // subsystem id
  b.u32(268, 0xA1);        // revision
  b.u64(272, d.dedicated);
  b.u64(280, 0xDEAD);  // dedicated system memory, not used
  b.u64(288, d.shared);
  b.u32(296, d.luidLow);
  b.u32(300, d.luidHigh);
  b.u32(304, d.flags);
  return b.b;
}

// The parsed description keeps its leading blanks and tab, and only Name is trimmed. The LUID text
// puts the high part first, so 1 then 0xD1B5, each as eight lower-case hex digits.
TEST(DxgiAdapter, ReadsTheDescription) {
  auto d = parseAdapterDesc1(
      desc1({u"  NVIDIA GeForce RTX 4070\t", 0x10DE, 12 * GiB, 16 * GiB, 0xD1B5, 0x1}));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->description, "  NVIDIA GeForce RTX 4070\t");
  EXPECT_EQ(d->vendorId, 0x10DEu);
  EXPECT_EQ(d->dedicatedVideoMemory, 12 * GiB);
  EXPECT_EQ(d->sharedSystemMemory, 16 * GiB);
  EXPECT_EQ(d->luidLow, 0xD1B5u);
  EXPECT_EQ(d->luidHigh, 1u);
  auto a = adapterFromDesc(*d);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->Name, "NVIDIA GeForce RTX 4070");
  EXPECT_EQ(a->Vendor, "NVIDIA");
  EXPECT_EQ(a->LUID, "luid_0x00000001_0x0000d1b5");
  EXPECT_EQ(a->DedicatedBytes, 12 * GiB);
  EXPECT_EQ(a->SharedBytes, 16 * GiB);
  EXPECT_FALSE(a->Integrated);
}

// 130 units go in and 128 come out: with no terminator, the read stops at the end of the field. A
// buffer one byte short of the full size gives no description at all.
TEST(DxgiAdapter, DescriptionFillingAll128UnitsHasNoTerminator) {
  auto d = parseAdapterDesc1(desc1({std::u16string(130, u'x'), 0x8086}));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->description, std::string(128, 'x'));
  EXPECT_EQ(parseAdapterDesc1(std::vector<uint8_t>(kAdapterDesc1Size - 1)), std::nullopt);
}

// The rows fix the integrated rule per vendor. Intel is integrated below 4 GiB of dedicated memory
// unless the name contains arc in any case. NVIDIA is integrated below 1 GiB. AMD at 512 MiB and
// Qualcomm at 0 count as integrated, while AMD at 8 GiB does not. An unknown vendor gets an empty
// vendor name and is not integrated at 2 GiB.
TEST(DxgiAdapter, VendorsAndIntegrated) {
  struct Case {
    const char* what;
    uint32_t vendor;
    uint64_t dedicated;
    std::u16string name;
    const char* wantVendor;
    bool integrated;
  };
  const std::vector<Case> cases = {
      {"Intel 2 GiB", 0x8086, 2 * GiB, u"Intel(R) UHD Graphics", "Intel", true},
      {"Intel Arc 2 GiB", 0x8086, 2 * GiB, u"Intel(R) ARC(TM) A380", "Intel", false},
      {"Intel arc lower case", 0x8086, 2 * GiB, u"intel arc a310", "Intel", false},
      {"Intel 4 GiB", 0x8086, 4 * GiB, u"Intel(R) Iris(R) Xe", "Intel", false},
      {"Intel just under 4 GiB", 0x8086, 4 * GiB - 1, u"Intel(R) Iris(R) Xe", "Intel", true},
      {"NVIDIA 512 MiB", 0x10DE, 512 * MiB, u"NVIDIA MX", "NVIDIA", true},
      {"NVIDIA 1 GiB", 0x10DE, GiB, u"NVIDIA GT 1030", "NVIDIA", false},
      {"NVIDIA just under 1 GiB", 0x10DE, GiB - 1, u"NVIDIA", "NVIDIA", true},
      {"AMD 0x1002", 0x1002, 8 * GiB, u"Radeon RX 6600", "AMD", false},
      {"AMD 0x1022", 0x1022, 512 * MiB, u"Radeon Graphics", "AMD", true},
      {"Qualcomm", 0x5143, 0, u"Adreno", "Qualcomm", true},
      {"other vendor, 2 GiB, arc not needed", 0x1234, 2 * GiB, u"Something", "", false},
  };
  for (const auto& c : cases) {
    auto d = parseAdapterDesc1(desc1({c.name, c.vendor, c.dedicated}));
    ASSERT_TRUE(d) << c.what;
    auto a = adapterFromDesc(*d);
    ASSERT_TRUE(a) << c.what;
    EXPECT_EQ(a->Vendor, c.wantVendor) << c.what;
    EXPECT_EQ(a->Integrated, c.integrated) << c.what;
  }
}

TEST(DxgiAdapter, LuidText) {
  EXPECT_EQ(luidText(0, 0xC3B2), "luid_0x00000000_0x0000c3b2");
  EXPECT_EQ(luidText(0xFFFFFFFF, 0xABCDEF01), "luid_0xffffffff_0xabcdef01");
}

// The entries that must drop out are the Basic Render Driver, the entry with the software flag,
// the three bytes that do not parse, and the twin whose LUID 0x200 was already seen. The survivors
// keep their input order.
TEST(DxgiAdapter, ListSkipsSoftwareBasicRenderAndRepeatedLuids) {
  std::vector<std::vector<uint8_t>> descs = {
      desc1({u"Microsoft Basic Render Driver", 0x1414, 0, 8 * GiB, 0x100}),
      desc1({u"Intel(R) UHD Graphics 770", 0x8086, 128 * MiB, 16 * GiB, 0x200}),
      desc1({u"Software adapter", 0x10DE, 8 * GiB, 0, 0x300, 0, kAdapterFlagSoftware}),
      {1, 2, 3},  // a description that could not be read
      desc1({u"NVIDIA GeForce RTX 4090", 0x10DE, 24 * GiB, 16 * GiB, 0x400}),
      desc1({u"Intel twin", 0x8086, 128 * MiB, 16 * GiB, 0x200}),  // same LUID: first wins
  };
  auto list = adaptersFromDescs(descs);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].Name, "Intel(R) UHD Graphics 770");
  EXPECT_TRUE(list[0].Integrated);
  EXPECT_EQ(list[1].Name, "NVIDIA GeForce RTX 4090");
  EXPECT_EQ(list[1].LUID, "luid_0x00000000_0x00000400");

  // No more than 16 adapters are looked at.
  std::vector<std::vector<uint8_t>> many;
  // Each of the 20 adapters gets its own LUID, 1 to 20, so no LUID repeats and only the cap can
  // shorten the list.
  for (uint32_t i = 0; i < 20; ++i) many.push_back(desc1({u"GPU", 0x10DE, 8 * GiB, 0, i + 1}));
  EXPECT_EQ(adaptersFromDescs(many).size(), 16u);
  EXPECT_TRUE(adaptersFromDescs({}).empty());
}

}  // namespace
}  // namespace os::win
