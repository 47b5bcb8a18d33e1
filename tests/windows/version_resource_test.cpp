// The version resource compiled into the test program (the program's own is made the
// same way from its resource script).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/windows/text.h"
#include "support.h"

namespace {

std::string versionField(const std::vector<unsigned char>& block, const wchar_t* field) {
  void* value = nullptr;
  UINT len = 0;
  const std::wstring query = std::wstring(L"\\StringFileInfo\\040904b0\\") + field;
  if (!VerQueryValueW(block.data(), query.c_str(), &value, &len) || !value) return {};
  return os::win::utf16At(static_cast<const wchar_t*>(value));
}

TEST(VersionResource, CarriesTheProductsVersion) {
  const std::wstring self = os::win::u16(wintest::selfPath());
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(self.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<unsigned char> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(self.c_str(), 0, size, block.data()));

  EXPECT_EQ(versionField(block, L"FileDescription"), "Quorvane+ tests");
  EXPECT_EQ(versionField(block, L"ProductName"), "Quorvane+");
  EXPECT_EQ(versionField(block, L"CompanyName"), "Hollin");
  EXPECT_EQ(versionField(block, L"FileVersion"), "3.71");
  EXPECT_EQ(versionField(block, L"ProductVersion"), "3.71");

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT len = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &len));
  EXPECT_EQ(fixed->dwFileVersionMS, DWORD((3u << 16) | 71u));
  EXPECT_EQ(fixed->dwProductVersionMS, DWORD((3u << 16) | 71u));
}

}  // namespace
