// The size tree a scan builds: sums, the 40 largest entries and the lump, what is left
// out, what counts as denied, and how the root is named.
#include <gtest/gtest.h>

#include "unit/disk/scan_fixture.h"

namespace {

using disktest::child;
using disktest::ScanRig;

// 100 + 30 + 7 = 137 bytes in 3 files. The empty folder still appears as a child of size 0, so the
// root has 3 children: a.bin, sub and empty.
TEST(SizeTree, SumsSizesAndFilesOfEveryLevel) {
  ScanRig rig;
  rig.fs.addFile("/data/a.bin", 100);
  rig.fs.addFile("/data/sub/b.bin", 30);
  rig.fs.addFile("/data/sub/deep/c.bin", 7);
  rig.fs.addFolder("/data/empty");
  disk::MapNode root = rig.scan("/data");
  EXPECT_EQ(root.Name, "data");
  EXPECT_EQ(root.Path, "/data");
  EXPECT_TRUE(root.IsDir);
  EXPECT_EQ(root.Size, 137);
  EXPECT_EQ(root.Files, 3);
  ASSERT_EQ(root.Children.size(), 3u);
  EXPECT_EQ(root.Children[0].Name, "a.bin");  // largest first
  EXPECT_EQ(root.Children[0].Path, "/data/a.bin");
  EXPECT_FALSE(root.Children[0].IsDir);
  const disk::MapNode* sub = child(root, "sub");
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->Size, 37);
  EXPECT_EQ(sub->Files, 2);
  EXPECT_EQ(sub->Path, "/data/sub");
  // Two levels are handed out: the grandchildren come without their own children.
  const disk::MapNode* deep = child(*sub, "deep");
  ASSERT_NE(deep, nullptr);
  EXPECT_EQ(deep->Size, 7);
  // deep holds c.bin in the scanned tree, but the handed-out copy stops two levels below the root.
  EXPECT_TRUE(deep->Children.empty());
  // The state's counters cover the whole scan, not just the levels handed out.
  auto state = rig.scanner.state();
  EXPECT_EQ(state.Files, 3);
  EXPECT_EQ(state.Bytes, 137);
  EXPECT_EQ(state.Denied, 0);
  EXPECT_TRUE(state.HasMap);
  EXPECT_FALSE(state.Scanning);
  EXPECT_EQ(state.Root, "/data");
}

// Up to 40 entries are kept as they are. Beyond that the 40 largest stay and the rest merge into
// one lump, giving 41: 40 files or 20 + 20 need no lump, while 41 files, 30 + 11 or 500 + 3 give
// 41 children.
TEST(SizeTree, FortyEntriesHaveNoLumpAndMoreGoIntoOneLumpAtTheEnd) {
  struct Case {
    int files;
    int folders;
    size_t kept;
    bool lump;
  };
  for (const Case& c : {Case{40, 0, 40, false}, Case{41, 0, 41, true}, Case{20, 20, 40, false},
                        Case{30, 11, 41, true}, Case{500, 3, 41, true}}) {
    SCOPED_TRACE(std::to_string(c.files) + " files, " + std::to_string(c.folders) + " folders");
    ScanRig rig;
    int64_t total = 0;
    // Sizes 1000, 1001, ...: the smallest ones end in the lump.
    for (int i = 0; i < c.files; ++i) {
      rig.fs.addFile("/t/f" + std::to_string(i), 1000 + i);
      total += 1000 + i;
    }
    for (int i = 0; i < c.folders; ++i) {
      // Each folder holds one file of 5000 + i bytes, larger than any loose file (at most 1499),
      // so folders are always among the kept entries.
      rig.fs.addFile("/t/d" + std::to_string(i) + "/x", 5000 + i);
      total += 5000 + i;
    }
    disk::MapNode root = rig.scan("/t");
    ASSERT_EQ(root.Children.size(), c.kept);
    EXPECT_EQ(root.Size, total);
    EXPECT_EQ(root.Files, c.files + c.folders);
    int64_t shown = 0, files = 0;
    for (const auto& n : root.Children) shown += n.Size, files += n.Files;
    // The lump carries the sizes and file counts of what it absorbs, so the children still add up
    // to the root's totals.
    EXPECT_EQ(shown, total);
    EXPECT_EQ(files, root.Files);
    const disk::MapNode& last = root.Children.back();
    EXPECT_EQ(last.Other, c.lump);
    if (c.lump) {
      EXPECT_EQ(last.Name, "Smaller items");
      EXPECT_EQ(last.Path, "/t");
      EXPECT_FALSE(last.IsDir);
      // Every kept entry is at least as large as anything in the lump: the smallest
      // file, f0 (1000 bytes), is always in it.
      EXPECT_EQ(child(root, "f0"), nullptr);
    }
    // The order check stops before the lump, because the lump is placed last whatever its size.
    for (size_t i = 1; i + (c.lump ? 1 : 0) < root.Children.size(); ++i)
      EXPECT_GE(root.Children[i - 1].Size, root.Children[i].Size);
  }
}

// The 40 files of 100 bytes are kept, and the 10 of 90 bytes form a 900-byte lump, larger than any
// kept entry, yet it is still last.
TEST(SizeTree, TheLumpStaysLastEvenWhenLargerThanKeptEntries) {
  ScanRig rig;
  for (int i = 0; i < 40; ++i) rig.fs.addFile("/t/big" + std::to_string(i), 100);
  for (int i = 0; i < 10; ++i) rig.fs.addFile("/t/small" + std::to_string(i), 90);
  disk::MapNode root = rig.scan("/t");
  ASSERT_EQ(root.Children.size(), 41u);
  EXPECT_TRUE(root.Children.back().Other);
  EXPECT_EQ(root.Children.back().Size, 900);
  EXPECT_EQ(root.Children.back().Files, 10);
}

// The denied folder is listed as an empty folder, counted once in Denied, and its 50-byte file
// counts nowhere. The folder on another volume and the system folder, matched despite its mixed
// case, are left out entirely, so only keep's 3 bytes count.
TEST(SizeTree, DeniedFoldersCountAndStayEmptyWhileOtherVolumesAndSystemFoldersVanish) {
  ScanRig rig;
  rig.fs.addFile("/t/locked/secret", 50);
  rig.fs.deny("/t/locked");
  rig.fs.addFile("/t/mnt/other", 70);
  rig.fs.mountElsewhere("/t/mnt");
  rig.fs.addFile("/t/SYSTEM volume Information/x", 80);
  rig.fs.addFile("/t/keep", 3);
  disk::MapNode root = rig.scan("/t");
  EXPECT_EQ(root.Size, 3);
  EXPECT_EQ(root.Files, 1);
  const disk::MapNode* locked = child(root, "locked");
  ASSERT_NE(locked, nullptr);
  EXPECT_TRUE(locked->IsDir);
  EXPECT_EQ(locked->Size, 0);
  EXPECT_EQ(child(root, "mnt"), nullptr);
  EXPECT_EQ(child(root, "SYSTEM volume Information"), nullptr);
  EXPECT_EQ(rig.scanner.state().Denied, 1);
  EXPECT_EQ(rig.fs.openNow(), 0) << "every folder opened is closed again";
}

// A drive root or "/" has no last component, so its whole path becomes its name; any other root is
// named by its last component.
TEST(SizeTree, TheRootIsNamedByItsLastComponentOrItsWholePath) {
  struct Case {
    char sep;
    bool ignoreCase;
    std::string file, scan, name;
  };
  for (const Case& c : {Case{'\\', true, "C:\\Temp\\a", "C:\\", "C:\\"},
                        Case{'\\', true, "D:\\Games\\a", "D:\\Games", "Games"},
                        Case{'/', false, "/a", "/", "/"},
                        Case{'/', false, "/srv/games/a", "/srv/games", "games"}}) {
    SCOPED_TRACE(c.scan);
    ScanRig rig(c.sep, c.ignoreCase);
    rig.fs.addFile(c.file, 10);
    disk::MapNode root = rig.scan(c.scan);
    EXPECT_EQ(root.Name, c.name);
    EXPECT_EQ(root.Size, 10);
  }
}

// The start path does not exist, so the scan ends idle without holding any tree.
TEST(SizeTree, AScanOfSomethingThatCannotBeOpenedHoldsNoMap) {
  ScanRig rig;
  rig.scanner.start("/nowhere");
  ASSERT_TRUE(rig.scanner.waitIdle(disktest::kGenerous));
  EXPECT_FALSE(rig.scanner.state().HasMap);
  EXPECT_FALSE(rig.scanner.subtree("").has_value());
}

}  // namespace
