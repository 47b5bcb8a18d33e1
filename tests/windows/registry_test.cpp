// The registry helpers against the real registry, in a throwaway key under
// HKEY_CURRENT_USER\Software\QuorvaneTests.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "os/windows/factory.h"
#include "os/windows/reg.h"
#include "os/windows/text.h"

namespace {

using namespace os::win;

// Each test works in its own key named after the process id and the test, for example
// Software\QuorvaneTests\1234-ReadsTextValuesAsStored, so concurrent runs and separate tests never
// see each other's values.
class RegistryHelpers : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = std::string("Software\\QuorvaneTests\\") + std::to_string(GetCurrentProcessId()) + "-" +
            info->name();
    key_ = regCreate(HKEY_CURRENT_USER, path_);
    ASSERT_TRUE(key_) << "could not create HKCU\\" << path_;
  }
  void TearDown() override {
    // The open handle is released first, so the fixture holds nothing open on the tree it is about
    // to delete.
    key_ = RegKey();
    RegDeleteTreeW(HKEY_CURRENT_USER, u16(path_).c_str());
    // RegDeleteKeyW removes only a key without subkeys, so the shared parent stays while another
    // run's key is still under it.
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\QuorvaneTests");  // only when empty
  }

  // Stores bytes exactly as given under any type, including values the helpers would never write
  // themselves. A failed ASSERT here returns only from this helper, not from the test.
  void setRaw(const char* name, DWORD type, const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(
        RegSetValueExW(key_.get(), u16(name).c_str(), 0, type, bytes.data(), DWORD(bytes.size())),
        ERROR_SUCCESS);
  }
  // Stores the UTF-16 units as their bytes, two per unit. A terminating zero is stored only when
  // the view includes it, so L"hello\0" with 6 units gives 12 bytes and L"hello" gives 10.
  void setUnits(const char* name, DWORD type, std::wstring_view units) {
    std::vector<uint8_t> b(reinterpret_cast<const uint8_t*>(units.data()),
                           reinterpret_cast<const uint8_t*>(units.data() + units.size()));
    setRaw(name, type, b);
  }

  std::string path_;
  RegKey key_;
};

// Text reads must accept a missing terminator, stop at the first embedded zero and convert UTF-16
// to UTF-8. They give nothing for an empty value, a non-text type or a missing name.
TEST_F(RegistryHelpers, ReadsTextValuesAsStored) {
  setUnits("terminated", REG_SZ, std::wstring_view(L"hello\0", 6));
  setUnits("unterminated", REG_SZ, L"hello");
  setUnits("embedded", REG_SZ, std::wstring_view(L"ab\0cd\0", 6));
  setUnits("expand", REG_EXPAND_SZ, std::wstring_view(L"%SystemRoot%\\x\0", 15));
  setUnits("unicode", REG_SZ, std::wstring_view(L"caf\u00e9 \u65e5\0", 7));
  // The view of L"" has length 0, so zero bytes are stored, and the read gives nothing rather than
  // an empty string.
  setUnits("empty", REG_SZ, L"");
  setRaw("dword", REG_DWORD, {1, 0, 0, 0});

  struct Case {
    const char* name;
    std::optional<std::string> expected;
  } cases[] = {
      {"terminated", "hello"},
      {"unterminated", "hello"},
      {"embedded", "ab"},
      {"expand", "%SystemRoot%\\x"},  // never expanded
      {"unicode", "caf\xc3\xa9 \xe6\x97\xa5"},
      {"empty", std::nullopt},  // zero bytes
      {"dword", std::nullopt},
      {"missing", std::nullopt},
  };
  // The read by root and path and the read through the already open key must agree in every case.
  for (const auto& c : cases) {
    EXPECT_EQ(regString(HKEY_CURRENT_USER, path_, c.name), c.expected) << c.name;
    EXPECT_EQ(regStringFromKey(key_.get(), c.name), c.expected) << c.name;
  }
}

// As the cases show, 8 bytes read as a 64-bit number, 4 or 6 bytes read as their first four bytes
// in little-endian order, and 2 bytes give nothing. For example, "ab\0" stored as 61 00 62 00 00
// 00 reads as 0x00620061.
TEST_F(RegistryHelpers, ReadsNumbersOfFourAndEightBytes) {
  const uint32_t dword = 0xDEADBEEF;
  const uint64_t qword = 0x1122334455667788ull;
  // These are written from the integers' own memory, so the stored bytes follow the machine's
  // little-endian order.
  RegSetValueExW(key_.get(), L"dword", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dword), 4);
  RegSetValueExW(key_.get(), L"qword", 0, REG_QWORD, reinterpret_cast<const BYTE*>(&qword), 8);
  setRaw("binary2", REG_BINARY, {1, 2});
  setRaw("binary6", REG_BINARY, {1, 2, 3, 4, 5, 6});
  setUnits("text", REG_SZ, std::wstring_view(L"ab\0", 3));  // 6 bytes; the type is not checked

  struct Case {
    const char* name;
    std::optional<uint64_t> expected;
  } cases[] = {
      {"dword", 0xDEADBEEFull},   {"qword", 0x1122334455667788ull}, {"binary2", std::nullopt},
      {"binary6", 0x04030201ull}, {"text", 0x00620061ull},          {"missing", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(regNumber(HKEY_CURRENT_USER, path_, c.name), c.expected) << c.name;
    EXPECT_EQ(regNumberFromKey(key_.get(), c.name), c.expected) << c.name;
  }
}

// regRaw returns the stored type and bytes untouched. Both a missing value and a null key give an
// empty optional.
TEST_F(RegistryHelpers, RawGivesTheTypeAndExactlyTheStoredBytes) {
  setRaw("bin", REG_BINARY, {9, 8, 7});
  auto v = regRaw(key_.get(), "bin");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->type, DWORD(REG_BINARY));
  EXPECT_EQ(v->bytes, (std::vector<uint8_t>{9, 8, 7}));
  EXPECT_FALSE(regRaw(key_.get(), "missing"));
  EXPECT_FALSE(regRaw(nullptr, "bin"));
}

// regSetString creates the missing keys a and b on the way. The UTF-8 bytes C3 A9 become the
// UTF-16 unit 0x00E9, stored as E9 00, and a 00 00 terminator follows: 10 bytes for four
// characters.
TEST_F(RegistryHelpers, SetStringStoresTerminatedTextAndCreatesKeys) {
  const std::string nested = path_ + "\\a\\b";
  ASSERT_TRUE(regSetString(HKEY_CURRENT_USER, nested, "v", "caf\xc3\xa9"));
  RegKey k = regOpen(HKEY_CURRENT_USER, nested, kRegRead);
  ASSERT_TRUE(k);
  auto raw = regRaw(k.get(), "v");
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->type, DWORD(REG_SZ));
  EXPECT_EQ(raw->bytes, (std::vector<uint8_t>{'c', 0, 'a', 0, 'f', 0, 0xE9, 0, 0, 0}));
  EXPECT_EQ(regString(HKEY_CURRENT_USER, nested, "v"), "caf\xc3\xa9");

  // A zero inside the text would cut it short for every reader: it is dropped.
  ASSERT_TRUE(regSetString(HKEY_CURRENT_USER, path_, "z", std::string("a\0b", 3)));
  // The zero byte is removed before storing, so the text reads back as "ab" instead of stopping at
  // "a".
  EXPECT_EQ(regString(HKEY_CURRENT_USER, path_, "z"), "ab");

  // The empty name is the key's default value.
  ASSERT_TRUE(regSetString(HKEY_CURRENT_USER, path_, "", "default"));
  wchar_t buf[16];
  // The size is given in bytes: 16 wide characters make 32 bytes, enough for "default" and its
  // terminator (16 bytes). A null value name reads the key's default value.
  DWORD size = sizeof(buf);
  ASSERT_EQ(
      RegQueryValueExW(key_.get(), nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size),
      ERROR_SUCCESS);
  EXPECT_STREQ(buf, L"default");
}

// regDelete removes only the named value. A missing value or a missing key is ignored without
// touching the other values.
TEST_F(RegistryHelpers, DeleteRemovesAValueAndIgnoresMissingOnes) {
  ASSERT_TRUE(regSetString(HKEY_CURRENT_USER, path_, "gone", "x"));
  ASSERT_TRUE(regSetString(HKEY_CURRENT_USER, path_, "kept", "y"));
  regDelete(HKEY_CURRENT_USER, path_, "gone");
  EXPECT_FALSE(regString(HKEY_CURRENT_USER, path_, "gone"));
  EXPECT_EQ(regString(HKEY_CURRENT_USER, path_, "kept"), "y");
  regDelete(HKEY_CURRENT_USER, path_, "gone");                   // value missing
  regDelete(HKEY_CURRENT_USER, path_ + "\\no\\such\\key", "x");  // key missing
  EXPECT_EQ(regString(HKEY_CURRENT_USER, path_, "kept"), "y");
}

// A missing subkey gives an empty key handle, and both reads give an empty optional.
TEST_F(RegistryHelpers, MissingKeysGiveNothing) {
  EXPECT_FALSE(regOpen(HKEY_CURRENT_USER, path_ + "\\missing", kRegRead));
  EXPECT_FALSE(regString(HKEY_CURRENT_USER, path_ + "\\missing", "v"));
  EXPECT_FALSE(regNumber(HKEY_CURRENT_USER, path_ + "\\missing", "v"));
}

// Each RegRoot is checked against a direct read. CurrentUser must find the scratch key, and
// LocalMachine must miss it yet find a value present under HKEY_LOCAL_MACHINE.
TEST_F(RegistryHelpers, TheRegistryInterfaceUsesTheRightRoots) {
  auto reg = makeRegistry();
  EXPECT_TRUE(reg->setString(os::RegRoot::CurrentUser, path_, "Left", "1200"));
  EXPECT_EQ(regString(HKEY_CURRENT_USER, path_, "Left"), "1200");
  EXPECT_EQ(reg->getString(os::RegRoot::CurrentUser, path_, "Left"), "1200");
  const uint32_t n = 7;
  RegSetValueExW(key_.get(), L"n", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n), 4);
  EXPECT_EQ(reg->getNumber(os::RegRoot::CurrentUser, path_, "n"), 7u);
  reg->remove(os::RegRoot::CurrentUser, path_, "Left");
  EXPECT_FALSE(reg->getString(os::RegRoot::CurrentUser, path_, "Left"));
  // Our scratch key exists only under HKEY_CURRENT_USER.
  EXPECT_FALSE(reg->getNumber(os::RegRoot::LocalMachine, path_, "n"));
  // Every Windows names its product under HKEY_LOCAL_MACHINE.
  auto product = reg->getString(os::RegRoot::LocalMachine,
                                "Software\\Microsoft\\Windows NT\\CurrentVersion", "ProductName");
  ASSERT_TRUE(product);
  EXPECT_FALSE(product->empty());
}

}  // namespace
