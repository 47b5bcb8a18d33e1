// Finding a folder of the map, taking removed items out of it, and the largest files.
#include <gtest/gtest.h>

#include "disk/largest_files.h"
#include "unit/disk/scan_fixture.h"

namespace {

using disktest::child;
using disktest::ScanRig;

// 200,000,000 bytes, above the 104,857,600 bytes at which the first half of the LargestFiles test
// shows files entering the list.
constexpr int64_t kBase() { return 200000000; }

// Each case scans Temp/a.iso and Temp/Sub/b under a root, with ScanRig's separator and case rule.
// Under Windows rules c:\TEMP finds the node with its scanned spelling C:\Temp, and an empty path
// gives the root. A file's path or an unknown path gives no node.
TEST(MapLookup, FindsFoldersByPathWithThePlatformsCaseRule) {
  struct Case {
    char sep;
    bool ignoreCase;
    std::string root, asked, found;  // found empty: null
  };
  for (const Case& c : {
           Case{'\\', true, "C:\\", "c:\\TEMP", "C:\\Temp"},
           Case{'\\', true, "C:\\", "C:\\Temp\\Sub", "C:\\Temp\\Sub"},
           Case{'\\', true, "C:\\", "", "C:\\"},
           Case{'\\', true, "C:\\", "C:\\", "C:\\"},
           Case{'\\', true, "C:\\", "C:\\Temp\\a.iso", ""},  // a file is not a folder
           Case{'\\', true, "C:\\", "C:\\Nowhere", ""},
           Case{'/', false, "/", "/Temp", "/Temp"},
           Case{'/', false, "/", "/temp", ""},  // Linux: another name
           Case{'/', false, "/", "/Temp/Sub", "/Temp/Sub"},
       }) {
    SCOPED_TRACE(c.asked);
    ScanRig rig(c.sep, c.ignoreCase);
    // s is the one-character separator, so the same paths are built for both platforms.
    const std::string s(1, c.sep);
    const std::string temp = c.root + "Temp";
    rig.fs.addFile(temp + s + "a.iso", 500);
    rig.fs.addFile(temp + s + "Sub" + s + "b", 5);
    rig.scan(c.root);
    auto node = rig.scanner.subtree(c.asked);
    if (c.found.empty()) {
      EXPECT_FALSE(node.has_value());
    } else {
      ASSERT_TRUE(node.has_value());
      EXPECT_EQ(node->Path, c.found);
      EXPECT_TRUE(node->IsDir);
    }
  }
}

// 45 files exceed the 40 kept entries, giving the 40 largest plus one lump, 41 children. The
// lump's Path is the folder's own path "/t", so subtree must return the folder, not the lump.
TEST(MapLookup, TheLumpsPathFindsItsFolderNotTheLump) {
  ScanRig rig;
  for (int i = 0; i < 45; ++i) rig.fs.addFile("/t/f" + std::to_string(i), 10 + i);
  rig.scan("/t");
  auto node = rig.scanner.subtree("/t");
  ASSERT_TRUE(node.has_value());
  EXPECT_FALSE(node->Other);
  EXPECT_EQ(node->Children.size(), 41u);
  EXPECT_TRUE(node->Children.back().Other);
  EXPECT_EQ(node->Children.back().Path, "/t");
}

// The removed path is written in another case, which matches under Windows rules. The root goes
// from 500,001,000 to 200,001,000 once a.iso's 300,000,000 bytes are taken off, and Temp keeps
// only keep.txt's 1000.
TEST(MapRemoval, ARemovedFileLeavesEveryAncestorSmallerAndTheLargestList) {
  ScanRig rig('\\', true);
  rig.fs.addFile("C:\\Temp\\a.iso", 300000000);
  rig.fs.addFile("C:\\Temp\\keep.txt", 1000);
  rig.fs.addFile("C:\\Other\\b.iso", 200000000);
  rig.scan("C:\\");
  ASSERT_EQ(rig.scanner.largestFiles().size(), 2u);

  rig.fs.removeEntry("C:\\Temp\\a.iso");
  // C:\Nowhere\x is not in the map and is ignored without changing anything.
  rig.scanner.removeFromMap({"c:\\temp\\A.ISO", "C:\\Nowhere\\x"});
  auto root = rig.scanner.subtree("");
  ASSERT_TRUE(root.has_value());
  EXPECT_EQ(root->Size, 200001000);
  const disk::MapNode* temp = child(*root, "Temp");
  ASSERT_NE(temp, nullptr);
  EXPECT_EQ(temp->Size, 1000);
  EXPECT_EQ(child(*temp, "a.iso"), nullptr);
  EXPECT_EQ(temp->Files, 2) << "file counts stay as scanned";
  auto largest = rig.scanner.largestFiles();
  ASSERT_EQ(largest.size(), 1u);
  EXPECT_EQ(largest[0].Path, "C:\\Other\\b.iso");
}

// Removing /d/x drops big and y/z together. /d/xy shares the leading text but is not under /d/x,
// so it survives, and the root falls from 270,000,010 to 120,000,000.
TEST(MapRemoval, AWholeFolderAndWhatLiesUnderItGo) {
  ScanRig rig;
  rig.fs.addFile("/d/x/big", 150000000);
  rig.fs.addFile("/d/x/y/z", 10);
  rig.fs.addFile("/d/xy/other", 120000000);  // "/d/x" is not a prefix of it as a folder
  rig.scan("/d");
  rig.scanner.removeFromMap({"/d/x"});
  auto root = rig.scanner.subtree("");
  EXPECT_EQ(root->Size, 120000000);
  EXPECT_EQ(child(*root, "x"), nullptr);
  auto largest = rig.scanner.largestFiles();
  ASSERT_EQ(largest.size(), 1u);
  EXPECT_EQ(largest[0].Path, "/d/xy/other");
  // Removing from a lump changes nothing.
  rig.scanner.removeFromMap({"/d/xy/none"});
  // /d/xy/none does not exist, so the size is unchanged.
  EXPECT_EQ(rig.scanner.subtree("")->Size, 120000000);
}

// 104,857,600 bytes is exactly 100 MiB: a file of that size enters the list, and one a single byte
// smaller does not.
TEST(LargestFiles, EntersAtOneHundredMiBAndKeepsTheFiftyLargest) {
  ScanRig rig;
  rig.fs.addFile("/t/exact", 104857600);
  rig.fs.addFile("/t/short", 104857599);
  rig.scan("/t");
  auto list = rig.scanner.largestFiles();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].Name, "exact");
  EXPECT_EQ(list[0].Size, 104857600);

  disk::PathRules rules;
  disk::LargestFiles l;
  // Sizes kBase through kBase + 49 fill all 50 slots, with /f0 the smallest.
  for (int i = 0; i < 50; ++i) l.offer("f", "/f" + std::to_string(i), kBase() + i);
  auto all = [](const std::string&) { return true; };
  l.offer("same", "/same", kBase());  // as large as the smallest: not taken
  auto top = l.top(50, all);
  ASSERT_EQ(top.size(), 50u);
  // /f0 is still last, so the equal-sized /same did not displace it.
  EXPECT_EQ(top.back().Path, "/f0");
  // kBase + 1000 is larger than every entry: it goes first and pushes out the smallest, /f0,
  // leaving /f1 last.
  l.offer("more", "/more", kBase() + 1000);
  top = l.top(50, all);
  EXPECT_EQ(top.front().Path, "/more");
  EXPECT_EQ(top.back().Path, "/f1");
  for (size_t i = 1; i < top.size(); ++i) EXPECT_GE(top[i - 1].Size, top[i].Size);
}

// Thirty files of 200,000,000 + i bytes, and f29 is deleted after the scan. The list shows 20
// files that still exist, largest first: f28 down to f9.
TEST(LargestFiles, ShowsTwentyThatStillExist) {
  ScanRig rig;
  for (int i = 0; i < 30; ++i) rig.fs.addFile("/t/f" + std::to_string(i), 200000000 + i);
  rig.scan("/t");
  rig.fs.removeEntry("/t/f29");
  auto list = rig.scanner.largestFiles();
  ASSERT_EQ(list.size(), 20u);
  EXPECT_EQ(list[0].Path, "/t/f28");
  EXPECT_EQ(list[19].Path, "/t/f9");
}

}  // namespace
