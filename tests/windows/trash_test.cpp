// The clean-up's Windows side: old files removed from a scratch folder by their write
// times, the Downloads listing, and the protected places from the environment. Moving to
// and emptying the Recycle Bin are not run here: Wine's Recycle Bin is the host user's
// own Trash, which a test must not touch.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "os/windows/text.h"
#include "os/windows/trash.h"
#include "support.h"

namespace {

void writeAged(const std::string& path, size_t bytes, int64_t ageSeconds) {
  // The temporary stream is closed at the end of this statement, before CreateFileW opens the file
  // with no sharing.
  std::ofstream(path, std::ios::binary) << std::string(bytes, 'q');
  HANDLE h = CreateFileW(os::win::u16(path).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER t;
  t.LowPart = now.dwLowDateTime;
  t.HighPart = now.dwHighDateTime;
  // FILETIME counts 100-nanosecond units, ten million per second: 25 hours, or 90000 seconds,
  // moves the time back by 900,000,000,000 units.
  t.QuadPart -= uint64_t(ageSeconds) * 10000000ULL;
  FILETIME then{t.LowPart, t.HighPart};
  // Only the last-write time is set; the creation and access times stay as they were written.
  ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &then));
  CloseHandle(h);
}

int64_t unixNow() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const int64_t ticks = (int64_t(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  // The constant is the count of 100-nanosecond units between FILETIME's epoch and the Unix epoch;
  // the difference divided by ten million gives whole Unix seconds.
  return (ticks - 116444736000000000LL) / 10000000LL;
}

TEST(WinCleanupFiles, OldFilesGoYoungOnesStayAndEmptiedFoldersAreRemoved) {
  wintest::TempDir t;
  const std::string root = t.path();
  ASSERT_TRUE(CreateDirectoryW(os::win::u16(root + "\\Deep").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(os::win::u16(root + "\\Empty").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(os::win::u16(root + "\\Keep").c_str(), nullptr));
  writeAged(root + "\\old.tmp", 1000, 25 * 3600);
  writeAged(root + "\\Deep\\old.log", 300, 10 * 86400);
  writeAged(root + "\\young.tmp", 50, 23 * 3600);
  writeAged(root + "\\Keep\\young.bin", 7, 3600);

  auto files = os::win::makeCleanupFiles();
  EXPECT_FALSE(files->tempFolder().empty());
  // With the cutoff one day back, old.tmp (25 hours, 1000 bytes) and Deep\old.log (10 days, 300
  // bytes) are older: two files, 1300 bytes. The 23-hour and one-hour files are younger.
  const int64_t cutoff = unixNow() - 24 * 3600;
  const os::FileTally before = files->sizeOlderThan(root, cutoff);
  EXPECT_EQ(before.files, 2);
  EXPECT_EQ(before.bytes, 1300);
  const os::FileTally removed = files->removeOlderThan(root, cutoff);
  EXPECT_EQ(removed.files, 2);
  EXPECT_EQ(removed.bytes, 1300);
  EXPECT_FALSE(wintest::fileExists(root + "\\old.tmp"));
  // Deep goes once its only file is gone, and Empty goes though it held none; Keep stays because
  // young.bin is still in it. fileExists counts folders as well as files.
  EXPECT_FALSE(wintest::fileExists(root + "\\Deep"));
  EXPECT_FALSE(wintest::fileExists(root + "\\Empty"));
  EXPECT_TRUE(wintest::fileExists(root + "\\young.tmp"));
  EXPECT_TRUE(wintest::fileExists(root + "\\Keep\\young.bin"));

  const std::vector<os::PlainFile> listed = files->filesIn(root);
  ASSERT_EQ(listed.size(), 1u);  // young.tmp; the folder Keep is no file
  EXPECT_EQ(listed[0].name, "young.tmp");
  EXPECT_EQ(listed[0].size, 50);
}

TEST(WinTrash, ProtectedPlacesComeFromTheEnvironment) {
  auto trash = os::win::makeTrash();
  const os::ProtectedPlaces p = trash->protectedPlaces();
  EXPECT_EQ(p.shortest, 3u);
  wchar_t windir[MAX_PATH];
  ASSERT_GT(GetEnvironmentVariableW(L"WINDIR", windir, MAX_PATH), 0u);
  EXPECT_NE(std::find(p.trees.begin(), p.trees.end(), os::win::narrow(windir)), p.trees.end());
  EXPECT_NE(std::find(p.fileNames.begin(), p.fileNames.end(), "pagefile.sys"), p.fileNames.end());

  wintest::TempDir t;
  const std::string inside = t.path() + "\\x.bin";
  const std::optional<std::string> real = trash->resolveParent(inside);
  ASSERT_TRUE(real.has_value());
  // Compared ordinally but ignoring case, so a difference in letter case alone doesn't fail the
  // check.
  EXPECT_EQ(CompareStringOrdinal(os::win::u16(*real).c_str(), -1, os::win::u16(inside).c_str(), -1, TRUE),
            CSTR_EQUAL)
      << *real;
  // A parent folder that doesn't exist gives no result.
  EXPECT_FALSE(trash->resolveParent(t.path() + "\\missing\\x.bin").has_value());
}

}  // namespace
