// Which folders a walk hands to its extra readers: when a reader frees up, the pending
// folder nearest the top goes to it (the most work in one hand-over), not the next one
// met deep down.
#include <gtest/gtest.h>

#include <thread>

#include "disk/folder_walk.h"
#include "unit/disk/scan_fixture.h"

namespace {

using disktest::eventually;

TEST(ReaderHandover, AFreedReaderGetsThePendingFolderNearestTheTop) {
  fakes::FakeFolders fs;
  for (const char* p : {"/t/a", "/t/b", "/t/b/p", "/t/b/q", "/t/c"}) fs.addFolder(p);
  fs.addFile("/t/c/f", 7);
  fs.addFile("/t/b/q/g", 5);
  for (const char* p : {"/t/a", "/t/b/p", "/t/b/q", "/t/c"}) fs.hold(p);

  disk::ReaderPool pool(1);
  disk::WalkCounters counters;
  disk::CurrentFolder current;
  disk::LargestFiles largest;
  std::atomic<bool> cancel{false};
  disk::WalkContext ctx{disk::PathRules{'/', false}, counters, current, largest, cancel,
                        util::StopToken(), pool};
  disk::MapNode root;
  std::thread walker([&] { root = disk::walkFolder(ctx, fs.openWalk("/t"), "t", "/t"); });

  // The one extra reader takes /t/a; the walk itself goes down /t/b.
  ASSERT_TRUE(eventually([&] { return fs.waitingAt("/t/a") && fs.waitingAt("/t/b/p"); }));
  EXPECT_FALSE(pool.hasFree());
  fs.release("/t/a");
  ASSERT_TRUE(eventually([&] { return pool.hasFree(); }));
  // Back from /t/b/p the walk has /t/b/q and /t/c before it: /t/c, nearer the top, goes
  // to the free reader while the walk lists /t/b/q, both at once.
  fs.release("/t/b/p");
  EXPECT_TRUE(eventually([&] { return fs.waitingAt("/t/c") && fs.waitingAt("/t/b/q"); }));

  for (const char* p : {"/t/b/q", "/t/c"}) fs.release(p);
  walker.join();
  EXPECT_EQ(root.Files, 2);
  EXPECT_EQ(root.Size, 12);
  EXPECT_EQ(pool.mostAtOnce(), 1);
}

}  // namespace
