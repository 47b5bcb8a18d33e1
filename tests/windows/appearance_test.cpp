// The app mode and wallpaper as Windows keeps them, in the test prefix's own registry and
// environment; every value a test changes is put back.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "os/windows/factory.h"
#include "os/windows/reg.h"
#include "os/windows/system_queries.h"
#include "os/windows/text.h"

namespace {

const char* kPersonalize = "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

class WindowsAppearance : public ::testing::Test {
 protected:
  void SetUp() override {
    // Keeps the user's value, or nothing if it is absent, so TearDown can restore the registry
    // exactly as it was.
    saved_ = os::win::regNumber(HKEY_CURRENT_USER, kPersonalize, "AppsUseLightTheme");
  }
  void TearDown() override {
    // A value that was missing before the test is deleted again rather than written, so a test
    // that sets it leaves no new value behind.
    if (saved_) setLight(DWORD(*saved_));
    else clearLight();
  }
  void setLight(DWORD v) {
    HKEY key = nullptr;
    // ASSERT inside a void helper returns only from the helper, so a failure here still lets the
    // test body run on.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, os::win::u16(kPersonalize).c_str(), 0, nullptr, 0,
                              KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The DWORD is written as its 4 raw bytes, the form REG_DWORD expects.
    RegSetValueExW(key, L"AppsUseLightTheme", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v),
                   sizeof v);
    RegCloseKey(key);
  }
  void clearLight() {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, os::win::u16(kPersonalize).c_str(), L"AppsUseLightTheme");
  }
  std::optional<uint64_t> saved_;
};

TEST_F(WindowsAppearance, DarkOnlyWhenTheValueIsThereAndZero) {
  // The same appearance object is asked after each registry change, which shows dark() rereads the
  // value on every call.
  auto a = os::win::makeAppearance();
  setLight(0);
  EXPECT_EQ(a->dark(), true);
  setLight(1);
  EXPECT_EQ(a->dark(), false);
  clearLight();
  EXPECT_EQ(a->dark(), false);  // missing: light
}

TEST_F(WindowsAppearance, TheTranscodedCopyServesWhenTheSystemNamesNoFile) {
  const std::string appData = os::win::envText(L"APPDATA");
  ASSERT_FALSE(appData.empty());
  const std::string themes = appData + "\\Microsoft\\Windows\\Themes";
  const std::string copy = themes + "\\TranscodedWallpaper";
  auto a = os::win::makeAppearance();
  wchar_t current[1024] = {};
  // Asks the system for its current wallpaper path; the buffer holds 1024 wide characters.
  SystemParametersInfoW(SPI_GETDESKWALLPAPER, 1024, current, 0);
  // The fallback copy can be checked only when the system names no existing file, so a real
  // wallpaper skips the test.
  if (current[0] != 0 && GetFileAttributesW(current) != INVALID_FILE_ATTRIBUTES)
    GTEST_SKIP() << "this prefix has a wallpaper of its own";

  // With the copy removed first, no wallpaper is found and the result must be empty.
  DeleteFileW(os::win::u16(copy).c_str());
  EXPECT_EQ(a->wallpaperPath(false), "");
  // CreateDirectoryW makes one level at a time, so each parent folder is created in turn. A folder
  // that already exists makes the call fail, which is harmless here.
  CreateDirectoryW(os::win::u16(appData + "\\Microsoft").c_str(), nullptr);
  CreateDirectoryW(os::win::u16(appData + "\\Microsoft\\Windows").c_str(), nullptr);
  CreateDirectoryW(os::win::u16(themes).c_str(), nullptr);
  // The path goes through its wide form so a non-ASCII APPDATA still opens the right file.
  std::ofstream(std::filesystem::path(os::win::u16(copy)), std::ios::binary) << "picture";
  EXPECT_EQ(a->wallpaperPath(false), copy);
  DeleteFileW(os::win::u16(copy).c_str());
}

}  // namespace
