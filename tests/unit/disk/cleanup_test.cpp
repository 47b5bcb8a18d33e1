// The clean-up over fake system parts: old installers and temporary files by age, the
// pile and its move to the Recycle Bin, and the figures refreshed in the background.
#include <gtest/gtest.h>

#include "disk/cleaner.h"
#include "disk/cleanup_cache.h"
#include "disk/collector.h"
#include "disk/pile_trash.h"
#include "fakes/fake_cleanup_files.h"
#include "fakes/fake_trash.h"
#include "fakes/manual_clock.h"

namespace {

// Ages are in seconds, matching the Unix-second times given to the fake files.
constexpr int64_t kHour = 3600, kDay = 24 * kHour, GiB = int64_t(1) << 30;

// Shared fixture: a Cleaner over the fake trash and files, with the same PathRules as the Linux
// collector below, under which /data/a and /data/A differ. now is fixed from the manual clock, so
// file ages are exact offsets from it.
struct Cleanup : ::testing::Test {
  fakes::FakeTrash trash;
  fakes::FakeCleanupFiles files;
  fakes::ManualClock clock;
  disk::Cleaner cleaner{trash, files, clock, disk::PathRules{'/', false}};
  int64_t now = util::unixSeconds(clock.now());

  Cleanup() {
    // These are places the fake trash's rules refuse; a later test adds to trees to see a pile
    // entry refused.
    trash.places.selves = {"/", "/home/u"};
    trash.places.trees = {"/usr"};
  }
};

// Of six files only two qualify. setup.ZIP shows the ending is matched regardless of case.
// new.msix is one day too young, old.exe sits in a subfolder, notes.txt has the wrong ending and
// .exe has no name before its ending. The two sizes sum to 300.
TEST_F(Cleanup, OldInstallersAreOnlyDirectlyInDownloadsWithTheirEndingsAndOlderThan30Days) {
  const std::string dl = files.downloads;
  files.files = {
      {dl + "/setup.ZIP", 100, now - 31 * kDay},
      {dl + "/tool.msi", 200, now - 40 * kDay},
      {dl + "/new.msix", 400, now - 29 * kDay},
      {dl + "/sub/old.exe", 800, now - 90 * kDay},
      {dl + "/notes.txt", 1600, now - 90 * kDay},
      {dl + "/.exe", 3200, now - 90 * kDay},
  };
  const disk::InstallerList found = cleaner.oldInstallers();
  EXPECT_EQ(found.paths, (std::vector<std::string>{dl + "/setup.ZIP", dl + "/tool.msi"}));
  EXPECT_EQ(found.bytes, 300);
}

// folderSize counts every file under /tmp older than a day, busy or not: 1000 plus 4000 gives 5000
// in two files. cleanTemp removes only what it can, and the busy file marked by the fourth field
// stays, so 1000 bytes go.
TEST_F(Cleanup, TemporaryFilesOlderThanADayAreCountedAndRemovedYoungerOnesStay) {
  files.files = {
      {"/tmp/a/old", 1000, now - 25 * kHour},
      {"/tmp/young", 2000, now - 23 * kHour},
      {"/tmp/busy", 4000, now - 30 * kHour, true},
      {"/elsewhere/old", 8000, now - 90 * kDay},
  };
  const os::FileTally figure = cleaner.folderSize("/tmp", disk::kTempMinAgeSeconds);
  EXPECT_EQ(figure.files, 2);
  EXPECT_EQ(figure.bytes, 5000);
  const os::FileTally removed = cleaner.cleanTemp();
  EXPECT_EQ(removed.files, 1);
  EXPECT_EQ(removed.bytes, 1000);
  // The three files left keep their order, so the young file now comes first.
  ASSERT_EQ(files.files.size(), 3u);
  EXPECT_EQ(files.files[0].path, "/tmp/young");
}

// A duplicate path adds nothing. With backslash rules C:\Data\Big and c:\data\BIG match, the first
// entry of 10 bytes stays, and the total is 10 plus 5. Name is the last path part, and remove also
// ignores case. With slash rules case counts, and the total saturates at INT64_MAX instead of
// wrapping.
TEST(Collector, KeepsOneEntryPerPathAsTheSystemComparesThem) {
  disk::Collector windows{disk::PathRules{'\\', true}};
  windows.add("C:\\Data\\Big", 10);
  windows.add("c:\\data\\BIG", 20);
  windows.add("C:\\Data\\Other", 5);
  ASSERT_EQ(windows.items().size(), 2u);
  EXPECT_EQ(windows.items()[0].Name, "Big");
  EXPECT_EQ(windows.total(), 15);
  windows.remove("C:\\DATA\\big");
  EXPECT_EQ(windows.items().size(), 1u);

  disk::Collector linux{disk::PathRules{'/', false}};
  linux.add("/data/a", 1);
  linux.add("/data/A", 2);
  EXPECT_EQ(linux.items().size(), 2u);
  linux.add("/data/huge", INT64_MAX);
  EXPECT_EQ(linux.total(), INT64_MAX);  // held, not wrapped
  linux.clear();
  EXPECT_TRUE(linux.items().empty());
}

// trashPile gets the pile, the cleaner, a check whether a path still exists, and a callback that
// receives paths. The fixture gathers those paths in unmapped in call order.
struct Pile : Cleanup {
  disk::Collector pile{disk::PathRules{'/', false}};
  std::vector<std::string> unmapped;

  disk::PileOutcome trashIt() {
    return disk::trashPile(
        pile, cleaner, [&](const std::string& p) { return trash.exists(p); },
        [&](const std::vector<std::string>& gone) {
          unmapped.insert(unmapped.end(), gone.begin(), gone.end());
        });
  }
};

TEST_F(Pile, MovesEverythingInOneOperationAndEmptiesThePile) {
  trash.present = {"/data/a", "/data/b"};
  pile.add("/data/a", GiB);
  pile.add("/data/b", GiB / 2);
  const disk::PileOutcome out = trashIt();
  EXPECT_TRUE(out.ok);
  EXPECT_EQ(out.items, 2);
  EXPECT_EQ(out.bytes, GiB + GiB / 2);
  ASSERT_EQ(trash.moves.size(), 1u);
  EXPECT_EQ(trash.moves[0].size(), 2u);
  EXPECT_TRUE(pile.items().empty());
  EXPECT_EQ(unmapped, (std::vector<std::string>{"/data/a", "/data/b"}));
}

// The vanished path is dropped before the move and reported first. The move is tried with a and b,
// and b is stuck, so ok is false. Only a leaves the pile and is reported, and b stays for another
// try.
TEST_F(Pile, APartialMoveTakesOnlyWhatMovedOutAndVanishedItemsAreDroppedFirst) {
  trash.present = {"/data/a", "/data/b"};
  trash.stuck = {"/data/b"};
  pile.add("/data/a", 1);
  pile.add("/data/b", 2);
  pile.add("/data/gone", 4);
  const disk::PileOutcome out = trashIt();
  EXPECT_FALSE(out.ok);
  ASSERT_EQ(trash.moves.size(), 1u);
  EXPECT_EQ(trash.moves[0], (std::vector<std::string>{"/data/a", "/data/b"}));
  ASSERT_EQ(pile.items().size(), 1u);
  EXPECT_EQ(pile.items()[0].Path, "/data/b");
  EXPECT_EQ(unmapped, (std::vector<std::string>{"/data/gone", "/data/a"}));

  // Once the item is free again, the pile can be moved.
  trash.stuck.clear();
  EXPECT_TRUE(trashIt().ok);
  EXPECT_TRUE(pile.items().empty());
}

// Adding /data/keep to trees after it was piled makes the move skip it. The outcome still succeeds
// with one item, the file stays in place, and the pile is emptied anyway.
TEST_F(Pile, AnEntryTheRulesNowRefuseStaysPutAndLeavesThePileAfterASuccess) {
  trash.present = {"/data/a", "/data/keep"};
  pile.add("/data/a", 1);
  pile.add("/data/keep", 2);
  trash.places.trees.push_back("/data/keep");
  const disk::PileOutcome out = trashIt();
  EXPECT_TRUE(out.ok);
  EXPECT_EQ(out.items, 1);
  EXPECT_TRUE(trash.exists("/data/keep"));
  EXPECT_TRUE(pile.items().empty());
}

// With nothing to move, trashPile reports success without calling the trash at all.
TEST_F(Pile, AnEmptyPileSucceedsWithoutAsking) {
  const disk::PileOutcome out = trashIt();
  EXPECT_TRUE(out.ok);
  EXPECT_EQ(out.items, 0);
  EXPECT_TRUE(trash.moves.empty());
}

// The cache's compute function counts its runs, and background jobs are queued instead of run, so
// the test decides when a computation happens.
struct Figures : Cleanup {
  std::vector<std::function<void()>> jobs;
  int computed = 0;
  disk::CleanupCache cache{[this] {
                             ++computed;
                             return cleaner.computeFigures();
                           },
                           clock, [this](std::function<void()> job) { jobs.push_back(job); }};
  void runJobs() {
    // Taking the list out before running leaves jobs free for any job queued meanwhile. clear
    // makes the moved-from vector certainly empty, since a moved-from vector is only guaranteed
    // valid.
    auto now = std::move(jobs);
    jobs.clear();
    for (auto& j : now) j();
  }
};

// Until the first computation finishes, cleanup answers zeros and queues one job, and a second
// call while it is pending queues no other. The figures come out as 5 GiB and 3 bin items, 700
// bytes in one two-day-old temp file, and the 50-byte installer sixty days old. They count as
// fresh for 30 seconds: at 30 s nothing is queued, at 31 s one job is.
TEST_F(Figures, AreZeroUntilComputedThenAtMostEvery30Seconds) {
  trash.bin = {5 * GiB, 3};
  files.files = {{"/tmp/x", 700, now - 2 * kDay},
                 {files.downloads + "/a.iso", 50, now - 60 * kDay}};
  EXPECT_EQ(cache.cleanup().RecycleItems, 0);
  EXPECT_EQ(jobs.size(), 1u);
  EXPECT_EQ(cache.cleanup().RecycleItems, 0);  // one computation at a time
  EXPECT_EQ(jobs.size(), 1u);
  runJobs();
  disk::CleanupInfo info = cache.cleanup();
  EXPECT_EQ(info.RecycleBytes, 5 * GiB);
  EXPECT_EQ(info.RecycleItems, 3);
  EXPECT_EQ(info.TempBytes, 700);
  EXPECT_EQ(info.TempFiles, 1);
  EXPECT_EQ(info.InstallerBytes, 50);
  EXPECT_EQ(info.Installers, (std::vector<std::string>{files.downloads + "/a.iso"}));
  EXPECT_TRUE(jobs.empty());
  clock.advance(std::chrono::seconds(30));
  cache.cleanup();
  EXPECT_TRUE(jobs.empty());
  clock.advance(std::chrono::seconds(1));
  cache.cleanup();
  EXPECT_EQ(jobs.size(), 1u);
}

// refreshCleanup does not wait. The answer right after a clean is still the old one, while a job
// is queued whose result shows the emptied bin.
TEST_F(Figures, AfterACleanTheNextAnswerIsStillOldAndALaterOneNew) {
  trash.bin = {GiB, 1};
  cache.cleanup();
  runJobs();
  EXPECT_EQ(cache.cleanup().RecycleItems, 1);
  ASSERT_TRUE(cleaner.emptyRecycleBin());
  cache.refreshCleanup();
  EXPECT_EQ(cache.cleanup().RecycleItems, 1);  // old figures, computation started
  ASSERT_EQ(jobs.size(), 1u);
  runJobs();
  EXPECT_EQ(cache.cleanup().RecycleItems, 0);
}

// A refresh that arrives while a computation is pending marks its result stale. So the next call
// queues another job, although only one computation ran.
TEST_F(Figures, AComputationBegunBeforeACleanDoesNotCountAsFresh) {
  cache.cleanup();
  cache.refreshCleanup();  // the clean happened while the figures were being computed
  runJobs();
  cache.cleanup();
  EXPECT_EQ(jobs.size(), 1u);
  EXPECT_EQ(computed, 1);
}

}  // namespace
