// Folder listings through FindFirstFileExW: lengths as listed, folders entered by their
// long-path form, and a whole scan with the system's separator and letter-case rules.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "disk/disk_scanner.h"
#include "os/windows/factory.h"
#include "os/windows/text.h"
#include "support.h"
#include "util/clock.h"

namespace {

// Writes n copies of 'q', so sizes are exact: 1000 + 300 + 7 = 1307 bytes in all.
void writeBytes(const std::string& path, size_t n) {
  std::ofstream(path, std::ios::binary) << std::string(n, 'q');
}

TEST(WinFolders, AScanSumsTheListedLengthsAndFindsFoldersIgnoringCase) {
  wintest::TempDir t;
  const std::string root = t.path();
  ASSERT_TRUE(CreateDirectoryW(os::win::u16(root + "\\Sub").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(os::win::u16(root + "\\Sub\\Deeper").c_str(), nullptr));
  writeBytes(root + "\\a.bin", 1000);
  writeBytes(root + "\\Sub\\b.bin", 300);
  writeBytes(root + "\\Sub\\Deeper\\c.bin", 7);

  auto folders = os::win::makeFolders();
  EXPECT_EQ(folders->separator(), '\\');
  // Windows paths ignore case, which the subtree lookup below relies on.
  EXPECT_TRUE(folders->ignoresCase());
  EXPECT_TRUE(folders->exists(root + "\\Sub\\b.bin"));
  EXPECT_FALSE(folders->exists(root + "\\none"));

  disk::DiskScanner scanner(*folders, util::systemClock());
  // The scan runs in the background; waitIdle bounds the wait to two minutes.
  scanner.start(root);
  ASSERT_TRUE(scanner.waitIdle(std::chrono::minutes(2)));
  auto s = scanner.state();
  EXPECT_EQ(s.Files, 3);
  EXPECT_EQ(s.Bytes, 1307);
  EXPECT_EQ(s.Denied, 0);
  // Asked for in upper case, the subtree is found and reported with the spelling on disk.
  auto sub = scanner.subtree(root + "\\SUB");
  ASSERT_TRUE(sub.has_value());
  EXPECT_EQ(sub->Path, root + "\\Sub");
  // 307 is the 300 bytes in b.bin plus the 7 in Deeper\c.bin.
  EXPECT_EQ(sub->Size, 307);
  ASSERT_EQ(sub->Children.size(), 2u);
  // The file b.bin comes first among the two children, before the Deeper folder.
  EXPECT_EQ(sub->Children[0].Path, root + "\\Sub\\b.bin");
}

}  // namespace
