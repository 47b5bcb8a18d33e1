// Windows drives under Wine: the letters with their kinds, sizes and serials, and a real
// speed test of the system drive written and read through the unbuffered test file, which
// is gone afterwards.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "disk/list_drives.h"
#include "disk/speed_tester.h"
#include "os/system.h"
#include "os/windows/drives.h"
#include "os/windows/text.h"
#include "util/clock.h"

namespace {

// Path of the speed test's file in the temp folder; GetTempPathW returns the length without the
// terminator, and the path it gives ends in a backslash, so the name is simply appended.
std::string tempTestFile() {
  wchar_t buf[MAX_PATH + 2] = {};
  DWORD n = GetTempPathW(MAX_PATH + 1, buf);
  return os::win::narrow(std::wstring_view(buf, n)) + os::kTestFileName;
}

TEST(WinDrives, TheSystemDriveIsListedFirstWithItsSizeAndSerial) {
  auto drives = os::win::makeDrives();
  const std::vector<disk::Drive> list = disk::listDrives(*drives);
  ASSERT_FALSE(list.empty());
  // listDrives puts the system drive first, so list[0] stands for it.
  const disk::Drive& c = list[0];
  EXPECT_TRUE(c.IsSystem);
  EXPECT_EQ(c.Root, c.Letter + "\\");
  EXPECT_EQ(c.Type, "Fixed");
  EXPECT_GT(c.Total, 0u);
  EXPECT_LE(c.Free, c.Total);
  EXPECT_FALSE(c.Label.empty());
  // The serial is eight uppercase hexadecimal characters.
  ASSERT_EQ(c.Serial.size(), 8u) << c.Serial;
  for (char ch : c.Serial) EXPECT_TRUE(std::isdigit(uint8_t(ch)) || (ch >= 'A' && ch <= 'F')) << c.Serial;
  // Only fixed and removable drives are listed.
  for (const disk::Drive& d : list) EXPECT_TRUE(d.Type == "Fixed" || d.Type == "Removable") << d.Letter;
}

TEST(WinDrives, ARealSpeedTestOfTheSystemDriveLeavesNoFile) {
  auto drives = os::win::makeDrives();
  const std::vector<disk::Drive> list = disk::listDrives(*drives);
  ASSERT_FALSE(list.empty());
  // kTestMinFree is the free space the speed test needs; with less, the test is skipped instead of
  // failed.
  if (list[0].Free < disk::kTestMinFree) GTEST_SKIP() << "less than 1.5 GiB free on " << list[0].Letter;
  disk::SpeedTester tester(*drives, util::systemClock(), nullptr);
  disk::SpeedOutcome out = tester.run(list[0]);
  ASSERT_TRUE(out.ok) << out.error;
  EXPECT_GT(out.result.WriteMBs, 0);
  EXPECT_GT(out.result.ReadMBs, 0);
  // The file the run used is gone once run returns.
  EXPECT_EQ(GetFileAttributesW(os::win::u16(tempTestFile()).c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(WinDrives, AnOldTestFileIsReplacedAndLeftoversAreRemoved) {
  const std::string path = tempTestFile();
  // A stale test file, as an interrupted run would leave it.
  HANDLE h = CreateFileW(os::win::u16(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  auto drives = os::win::makeDrives();
  const std::vector<disk::Drive> list = disk::listDrives(*drives);
  ASSERT_FALSE(list.empty());
  os::DriveFacts system;
  system.letter = list[0].Letter;
  system.root = list[0].Root;
  system.isSystem = true;
  {
    auto file = drives->createTestFile(system);
    ASSERT_TRUE(file) << "the old file kept a new one from being made";
  }
  EXPECT_EQ(GetFileAttributesW(os::win::u16(path).c_str()), INVALID_FILE_ATTRIBUTES);

  h = CreateFileW(os::win::u16(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  // removeLeftovers deletes a test file left in the temp folder without any handle being open.
  drives->removeLeftovers();
  EXPECT_EQ(GetFileAttributesW(os::win::u16(path).c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
