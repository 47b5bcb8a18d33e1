// The version resources of the program and of the test executable: both carry the
// version the build was made with.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorvane_version.h"
#include "os/windows/text.h"
#include "support.h"

namespace {

// Checks that the test executable and the program both carry the build's version in their version
// resources. Each parameter case loads a file's version block with GetFileVersionInfoW. It then
// compares string fields fetched by versionField, and the fixed-info major and minor, against the
// build's version macros.
std::string versionField(const std::vector<unsigned char>& block, const wchar_t* field) {
  void* value = nullptr;
  UINT len = 0;
  const std::wstring query = std::wstring(L"\\StringFileInfo\\040904b0\\") + field;
  // A failed query or a null value yields an empty string, so a missing field shows up as a
  // mismatch in EXPECT_EQ.
  if (!VerQueryValueW(block.data(), query.c_str(), &value, &len) || !value) return {};
  return os::win::utf16At(static_cast<const wchar_t*>(value));
}

struct VersionCase {
  std::string path;
  const char* description;
};

class VersionResource : public testing::TestWithParam<VersionCase> {};

TEST_P(VersionResource, CarriesTheBuildsVersion) {
  const std::wstring file = os::win::u16(GetParam().path);
  DWORD ignored = 0;
  // A size of zero means the file has no version resource, and the assert stops before an empty
  // block is read.
  const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
  ASSERT_GT(size, 0u) << GetParam().path;
  std::vector<unsigned char> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(file.c_str(), 0, size, block.data()));

  EXPECT_EQ(versionField(block, L"FileDescription"), GetParam().description);
  EXPECT_EQ(versionField(block, L"ProductName"), "Quorvane+");
  EXPECT_EQ(versionField(block, L"CompanyName"), "Hollin");
  EXPECT_EQ(versionField(block, L"FileVersion"), QUORVANE_VERSION);
  EXPECT_EQ(versionField(block, L"ProductVersion"), QUORVANE_VERSION);

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT len = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &len));
  // For example, major 3 and minor 72 give 0x00030048; the low half, with build and revision, is
  // not compared.
  const DWORD majorMinor = (DWORD(QUORVANE_VERSION_MAJOR) << 16) | DWORD(QUORVANE_VERSION_MINOR);
  EXPECT_EQ(fixed->dwFileVersionMS, majorMinor);
  EXPECT_EQ(fixed->dwProductVersionMS, majorMinor);
}

// Both cases run the whole test, and only the expected FileDescription differs between them.
INSTANTIATE_TEST_SUITE_P(BothExecutables, VersionResource,
                         testing::Values(VersionCase{wintest::selfPath(), "Quorvane+ tests"},
                                         VersionCase{wintest::programPath(), "Quorvane+"}));

}  // namespace
