#include "os/windows/parse/pdh_array.h"

#include <gtest/gtest.h>

#include <optional>

#include "unit/os/windows/parse/byte_builder.h"

namespace os::win {
namespace {

using testbuf::Bytes;
using testbuf::kBase;

struct Item {
  std::optional<std::u16string> name;  // none: null pointer
  uint32_t status = 0;
  double value = 0;
  std::optional<uint64_t> rawPointer;  // overrides the pointer to the name
};

// Items first, then their names, as PdhGetFormattedCounterArrayW lays them out.
Bytes pdhBuffer(const std::vector<Item>& items) {
  Bytes b(items.size() * kPdhItemSize);
  for (size_t i = 0; i < items.size(); ++i) {
    size_t at = i * kPdhItemSize;
    uint64_t ptr = 0;
    if (items[i].name) ptr = kBase + b.appendUtf16(*items[i].name);
    if (items[i].rawPointer) ptr = *items[i].rawPointer;
    b.u64(at, ptr);
    b.u32(at + 8, items[i].status);
    b.u32(at + 12, 0xCCCCCCCC);  // padding is never read
    b.f64(at + 16, items[i].value);
  }
  return b;
}

using Values = std::map<std::string, double>;

TEST(PdhCounterArray, ReadsEveryValidItemAndAddsSameNames) {
  Bytes b = pdhBuffer({
      {u"C:", 0, 100.0},
      {u"_Total", 1, 350.0},
      {u"HarddiskVolume3", 0, 7.5},
      {u"C:", 1, 50.0},            // same name: added
      {u"D:", 0xC0000BC6, 999.0},  // status not valid: skipped
      {u"Intel\u00ae Ethernet", 0, 1.0},
  });
  Values v = parsePdhCounterArray(b.span(), kBase, 6);
  EXPECT_EQ(v, (Values{{"C:", 150.0},
                       {"_Total", 350.0},
                       {"HarddiskVolume3", 7.5},
                       {"Intel\xc2\xae Ethernet", 1.0}}));
}

TEST(PdhCounterArray, ResolvesNamesAgainstTheRealBufferAddress) {
  Bytes b = pdhBuffer({{u"eth0", 0, 3.0}});
  uint64_t base = reinterpret_cast<uintptr_t>(b.b.data());
  b.u64(0, base + 24);  // the name follows the single item
  EXPECT_EQ(parsePdhCounterArray(b.span(), base, 1), (Values{{"eth0", 3.0}}));
}

TEST(PdhCounterArray, BadNamePointers) {
  struct Case {
    const char* what;
    Item item;
    Values want;
  };
  const std::vector<Case> cases = {
      {"null pointer is the empty name", {std::nullopt, 0, 4.0}, {{"", 4.0}}},
      {"pointer past the end", {std::nullopt, 0, 4.0, kBase + 4096}, {}},
      {"pointer below the buffer", {std::nullopt, 0, 4.0, kBase - 2}, {}},
      {"pointer at the very end", {std::nullopt, 0, 4.0, kBase + 24}, {}},
      {"wild pointer", {std::nullopt, 0, 4.0, 0xFFFFFFFFFFFFFFF0ull}, {}},
  };
  for (const auto& c : cases) {
    Bytes b = pdhBuffer({c.item});
    EXPECT_EQ(parsePdhCounterArray(b.span(), kBase, 1), c.want) << c.what;
  }
}

TEST(PdhCounterArray, NameWithoutTerminatorStopsAtTheBufferEnd) {
  Bytes b = pdhBuffer({{u"x", 0, 1.0}});
  b.b.resize(24);
  b.utf16(24, u"abc", false);
  b.b.push_back(0x41);  // an odd trailing byte is not half a character
  EXPECT_EQ(parsePdhCounterArray(b.span(), kBase, 1), (Values{{"abc", 1.0}}));
}

TEST(PdhCounterArray, OverlongNameIsCutAt32768Units) {
  Bytes b = pdhBuffer({{std::u16string(40000, u'a'), 0, 1.0}});
  Values v = parsePdhCounterArray(b.span(), kBase, 1);
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v.begin()->first.size(), 32768u);
}

TEST(PdhCounterArray, ItemCountAndBufferLengthBothBound) {
  Bytes b = pdhBuffer({{u"a", 0, 1.0}, {u"b", 0, 2.0}, {u"c", 0, 4.0}});
  // Only the first item is claimed: the others are not read.
  EXPECT_EQ(parsePdhCounterArray(b.span(), kBase, 1), (Values{{"a", 1.0}}));
  EXPECT_TRUE(parsePdhCounterArray(b.span(), kBase, 0).empty());
  // A huge claimed count stops where the buffer ends.
  Bytes items = pdhBuffer({{std::nullopt, 0, 1.0}, {std::nullopt, 0, 2.0}});
  EXPECT_EQ(parsePdhCounterArray(items.span(), kBase, 0xFFFFFFFF), (Values{{"", 3.0}}));
  // A partial last item is not read.
  auto cut = items.span().first(24 + 23);
  EXPECT_EQ(parsePdhCounterArray(cut, kBase, 2), (Values{{"", 1.0}}));
  EXPECT_TRUE(parsePdhCounterArray({}, kBase, 5).empty());
}

TEST(PdhCounterArray, BufferSizeOfTheSecondCall) {
  EXPECT_EQ(pdhArrayBufferSize(kPdhMoreData, 1000), 1064u);
  EXPECT_EQ(pdhArrayBufferSize(kPdhMoreData, 0), std::nullopt);
  EXPECT_EQ(pdhArrayBufferSize(0, 1000), std::nullopt);           // success without a buffer
  EXPECT_EQ(pdhArrayBufferSize(0xC0000BBC, 1000), std::nullopt);  // any error
  EXPECT_EQ(pdhArrayBufferSize(kPdhMoreData, 0xFFFFFFF0), std::nullopt);
}

TEST(PdhCounterArray, StatusRule) {
  EXPECT_TRUE(pdhStatusOk(0));
  EXPECT_TRUE(pdhStatusOk(1));
  EXPECT_FALSE(pdhStatusOk(2));
  EXPECT_FALSE(pdhStatusOk(0xC0000BC6));
}

}  // namespace
}  // namespace os::win
