// A scan's course: stopping, a request while one runs, a pending request after a stop,
// the readers it starts and the folders it keeps open.
#include <gtest/gtest.h>

#include "unit/disk/scan_fixture.h"

namespace {

using disktest::eventually;
using disktest::ScanRig;

TEST(ScanLifecycle, AStoppedScanLeavesNoMapEvenWhenOneExistedBefore) {
  ScanRig rig;
  rig.fs.addFile("/t/a/x", 10);
  rig.fs.addFile("/t/b/y", 20);
  rig.scan("/t");
  ASSERT_TRUE(rig.scanner.state().HasMap);

  rig.fs.hold("/t/a");
  rig.scanner.start("/t");
  ASSERT_TRUE(eventually([&] { return rig.fs.waitingAt("/t/a"); }));
  auto running = rig.scanner.state();
  EXPECT_TRUE(running.Scanning);
  EXPECT_FALSE(running.HasMap);
  EXPECT_FALSE(rig.scanner.subtree("").has_value()) << "the old tree is dropped at the start";
  EXPECT_EQ(running.Current, "/t/a");

  rig.scanner.stop();
  rig.fs.release("/t/a");
  ASSERT_TRUE(rig.scanner.waitIdle(disktest::kGenerous));
  auto after = rig.scanner.state();
  EXPECT_FALSE(after.Scanning);
  EXPECT_FALSE(after.HasMap);
  EXPECT_EQ(after.Root, "/t");
  EXPECT_FALSE(rig.scanner.subtree("").has_value());
}

TEST(ScanLifecycle, ARequestDuringAScanIsIgnoredUnlessThatScanWasStopped) {
  ScanRig rig;
  rig.fs.addFile("/one/sub/x", 10);
  rig.fs.addFile("/two/y", 20);
  rig.fs.addFile("/three/z", 30);
  rig.fs.hold("/one/sub");
  rig.scanner.start("/one");
  ASSERT_TRUE(eventually([&] { return rig.fs.waitingAt("/one/sub"); }));
  rig.scanner.start("/two");  // ignored: nobody stopped /one
  EXPECT_EQ(rig.scanner.state().Root, "/one");
  rig.fs.release("/one/sub");
  ASSERT_TRUE(rig.scanner.waitIdle(disktest::kGenerous));
  EXPECT_EQ(rig.scanner.state().Root, "/one");
  EXPECT_EQ(rig.scanner.subtree("")->Size, 10);

  // After a stop the latest request waits for the stopped walk and then runs.
  rig.fs.hold("/one/sub");
  rig.scanner.start("/one");
  ASSERT_TRUE(eventually([&] { return rig.fs.waitingAt("/one/sub"); }));
  rig.scanner.stop();
  rig.scanner.start("/two");
  rig.scanner.start("/three");  // replaces /two
  EXPECT_EQ(rig.scanner.state().Root, "/one");
  rig.fs.release("/one/sub");
  ASSERT_TRUE(rig.scanner.waitIdle(disktest::kGenerous));
  auto s = rig.scanner.state();
  EXPECT_EQ(s.Root, "/three");
  ASSERT_TRUE(s.HasMap);
  EXPECT_EQ(rig.scanner.subtree("")->Size, 30);
  EXPECT_EQ(s.Files, 1);
}

TEST(ScanLifecycle, AStopEndsTheWalkWithoutEnteringMoreFolders) {
  ScanRig rig;
  for (int i = 0; i < 200; ++i) rig.fs.addFile("/t/d" + std::to_string(i) + "/f", 1);
  rig.fs.hold("/t");
  rig.scanner.start("/t");
  ASSERT_TRUE(eventually([&] { return rig.fs.waitingAt("/t"); }));
  rig.scanner.stop();
  rig.fs.release("/t");
  ASSERT_TRUE(rig.scanner.waitIdle(disktest::kGenerous));
  EXPECT_EQ(rig.fs.listings(), 1) << "only the listing under way finished";
  EXPECT_EQ(rig.fs.openNow(), 0);
}

TEST(ScanLifecycle, ExtraReadersNeverExceedTheirSlotsAndAreUsed) {
  ScanRig rig;
  // Wide and deep enough to keep every reader busy.
  for (int a = 0; a < 30; ++a)
    for (int b = 0; b < 30; ++b)
      rig.fs.addFile("/t/" + std::to_string(a) + "/" + std::to_string(b) + "/f", a * 100 + b);
  disk::MapNode root = rig.scan("/t");
  EXPECT_EQ(root.Files, 900);
  EXPECT_GE(rig.scanner.mostReadersAtOnce(), 1);
  EXPECT_LE(rig.scanner.mostReadersAtOnce(), disk::kExtraReaders);
}

TEST(ScanLifecycle, AVeryDeepChainIsWalkedWithFewFoldersOpen) {
  ScanRig rig;
  std::string path = "/t";
  const int depth = 3000;  // the real file system test goes to 100,000
  for (int i = 0; i < depth; ++i) {
    path += "/d";
    rig.fs.addFolder(path);
  }
  rig.fs.addFile(path + "/bottom", 42);
  disk::MapNode root = rig.scan("/t");
  EXPECT_EQ(root.Size, 42);
  EXPECT_EQ(root.Files, 1);
  EXPECT_EQ(rig.fs.openNow(), 0);
  // Each reader keeps a handful open, however deep it goes.
  EXPECT_LE(rig.fs.mostOpen(), (disk::kExtraReaders + 1) * 20);
  // The held tree is torn down without recursion trouble when the scanner goes.
}

}  // namespace
