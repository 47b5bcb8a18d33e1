// The clean-up actions and their keys of the disk section, over fake system parts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "api/disk_actions.h"
#include "api/disk_clean_actions.h"
#include "fakes/fake_cleanup_files.h"
#include "fakes/fake_folders.h"
#include "fakes/fake_trash.h"
#include "fakes/manual_clock.h"
#include "os/basics.h"
#include "unit/api/test_server.h"

namespace {

using util::json;
// GB in the replies means 2^30 bytes, so a pile of GiB + GiB / 2 reads as "1.5 GB".
constexpr int64_t GiB = int64_t(1) << 30;
// The replies name the system and its bin as this build does ("Trash" on Linux).
const std::string kBin = os::terms().recycleBin;
const std::string kSystem = os::terms().system;

// collectedSize keeps a whole number of bytes from 0 to INT64_MAX, even when it is held as a
// double like 1.5e9; anything else gives 0, whether negative, a fraction, past INT64_MAX (2^63 as
// unsigned, 9.3e18), infinite, NaN, text, null, boolean or array.
TEST(CollectedSize, OnlyFiniteNumbersFromZeroToTheLargestSizeCount) {
  struct Case {
    json in;
    int64_t want;
  } cases[] = {
      {json(1024), 1024},
      {json(0), 0},
      {json(-1), 0},
      {json(1.5e9), 1500000000},
      {json(-0.5), 0},
      {json(9223372036854775807LL), INT64_MAX},
      {json(9223372036854775808ULL), 0},
      {json(9.3e18), 0},
      {json(std::numeric_limits<double>::infinity()), 0},
      {json(std::nan("")), 0},
      {json("1024"), 0},
      {json(nullptr), 0},
      {json(true), 0},
      {json::array({5}), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(api::collectedSize(c.in), c.want) << c.in.dump();
}

// Wires the disk subsystem over fakes: a scanner on the fake folders, a cleaner on the fake trash
// and clean-up files, and a figures cache whose background work goes into jobs instead of running,
// so each test decides when the figures are recomputed.
struct DiskClean : ::testing::Test {
  apitest::TestServer ts{47813};
  util::Subsystems mine;
  fakes::FakeFolders fs;
  fakes::ManualClock clock;
  fakes::FakeTrash trash;
  fakes::FakeCleanupFiles files;
  std::vector<std::function<void()>> jobs;
  std::shared_ptr<api::DiskRecords> records = std::make_shared<api::DiskRecords>();
  int cleansRecorded = 0;

  DiskClean() {
    // Paths the fake trash protects; trees cover what lies below them, which is why /usr/bin is
    // refused further down.
    trash.places.selves = {"/", "/home/u"};
    trash.places.trees = {"/usr"};
    records->scan = std::make_unique<disk::DiskScanner>(fs, clock);
    auto clean = std::make_shared<api::DiskCleanRecords>(disk::PathRules{'/', false});
    clean->cleaner = std::make_unique<disk::Cleaner>(trash, files, clock, clean->pile.rules());
    // Capturing the raw cleaner keeps the figures lambda from owning clean, which owns the lambda;
    // the cleaner lives as long as clean does.
    disk::Cleaner* cleaner = clean->cleaner.get();
    clean->figures = std::make_unique<disk::CleanupCache>(
        [cleaner] { return cleaner->computeFigures(); }, clock,
        [this](std::function<void()> job) { jobs.push_back(std::move(job)); });
    // Counts each finished clean-up, so a test can check that one action records exactly one
    // clean.
    clean->recordClean = [this] { ++cleansRecorded; };
    records->clean = clean;
    ts.server.subsystems = &mine;
    mine.add(api::diskRegistration(ts.server, records));
  }
  // Calls the action straight from the subsystem table, without HTTP, and reduces its result to
  // the {ok, message} pair the tests compare.
  json act(const json& body) {
    const util::ActionHandler* h = mine.action(body["action"]);
    EXPECT_NE(h, nullptr) << body.dump();
    if (!h) return {};
    util::ActionResult a = (*h)(body);
    return {{"ok", a.ok}, {"message", a.message}};
  }
  json section() { return mine.sectionForTab("disk")->build(); }
};

TEST_F(DiskClean, ThePileThroughItsActionsAndTheSection) {
  trash.present = {"/data/a", "/data/b"};
  fs.addFile("/data/a", 10);
  fs.addFile("/data/b", 10);
  EXPECT_EQ(act({{"action", "collector.add"}, {"path", "/data/a"}, {"size", GiB}}),
            (json{{"ok", true}, {"message", ""}}));
  // The same file with a double slash and a trailing slash is stored as /data/b; the next add of
  // /data/b with size 7 is a duplicate and leaves the first size, GiB / 2, in place.
  act({{"action", "collector.add"}, {"path", "/data//b/"}, {"size", GiB / 2}});
  act({{"action", "collector.add"}, {"path", "/data/b"}, {"size", 7}});
  EXPECT_EQ(act({{"action", "collector.add"}, {"path", "/usr/bin"}, {"size", 1}}),
            (json{{"ok", false}, {"message", kSystem + " needs this, so it can't be removed from here."}}));
  EXPECT_FALSE(act({{"action", "collector.add"}, {"path", "/home/u"}})["ok"]);
  // A path holding a line break is refused, while plain unknown paths such as /data/c below are
  // accepted.
  EXPECT_FALSE(act({{"action", "collector.add"}, {"path", "/data/x\n"}})["ok"]);

  json s = section();
  ASSERT_EQ(s["collector"].size(), 2u);
  EXPECT_EQ(s["collector"][1], (json{{"path", "/data/b"}, {"name", "b"}, {"size", GiB / 2}}));
  EXPECT_EQ(s["collectorTotal"], GiB + GiB / 2);
  EXPECT_EQ(s["home"], "/");

  // The entries go to the fake bin in the order they were added, and the reply sums their sizes:
  // GiB + GiB / 2 = 1.5 GB.
  EXPECT_EQ(act({{"action", "collector.trash"}}),
            (json{{"ok", true}, {"message", "Moved 2 items (1.5 GB) to the " + kBin + "."}}));
  EXPECT_TRUE(section()["collector"].empty());
  EXPECT_EQ(trash.binned, (std::vector<std::string>{"/data/a", "/data/b"}));

  act({{"action", "collector.add"}, {"path", "/data/c"}, {"size", 1}});
  act({{"action", "collector.add"}, {"path", "/data/d"}, {"size", 1}});
  act({{"action", "collector.remove"}, {"path", "/data/c"}});
  EXPECT_EQ(section()["collector"].size(), 1u);
  act({{"action", "collector.clear"}});
  EXPECT_TRUE(section()["collector"].empty());
}

TEST_F(DiskClean, AFailedMoveRepliesWithTheFailureText) {
  trash.present = {"/data/a"};
  // A stuck path is present but won't move, so the reply is the failure text and the item stays in
  // the pile.
  trash.stuck = {"/data/a"};
  fs.addFile("/data/a", 1);
  act({{"action", "collector.add"}, {"path", "/data/a"}, {"size", 1}});
  EXPECT_EQ(act({{"action", "collector.trash"}}),
            (json{{"ok", false}, {"message", "Some items couldn't be moved \u2013 they may be in use."}}));
  EXPECT_EQ(section()["collector"].size(), 1u);
}

TEST_F(DiskClean, CleanUpActionsReplyAndMarkTheFiguresDue) {
  const int64_t now = util::unixSeconds(clock.now());
  // One temp file two days old and one from now: only the old one counts, so the figures read 1.
  files.files = {{"/tmp/old", GiB, now - 2 * 86400}, {"/tmp/new", 5, now}};
  section();
  // The first section build queues exactly one figures job; running it by hand fills the cache.
  ASSERT_EQ(jobs.size(), 1u);
  jobs[0]();
  jobs.clear();
  EXPECT_EQ(section()["cleanup"]["tempFiles"], 1);

  EXPECT_EQ(act({{"action", "disk.cleanTemp"}}),
            (json{{"ok", true}, {"message", "Removed 1 old temporary file (1.0 GB)."}}));
  EXPECT_EQ(cleansRecorded, 1);
  EXPECT_EQ(section()["cleanup"]["tempFiles"], 1);  // still the old figures
  // The clean-up only marked the figures due and queued a recompute; once that job runs, the
  // removed file is gone from the count.
  ASSERT_EQ(jobs.size(), 1u);
  jobs[0]();
  EXPECT_EQ(section()["cleanup"]["tempFiles"], 0);

  EXPECT_EQ(act({{"action", "disk.trashInstallers"}}),
            (json{{"ok", true}, {"message", "Moved 0 old installers to the " + kBin + "."}}));
  EXPECT_EQ(act({{"action", "disk.emptyRecycle"}}), (json{{"ok", true}, {"message", kBin + " emptied."}}));
  trash.emptyWorks = false;
  EXPECT_EQ(act({{"action", "disk.emptyRecycle"}}),
            (json{{"ok", false}, {"message", "The " + kBin + " couldn't be emptied."}}));
}

TEST_F(DiskClean, OldInstallersMoveOrReportTheFailure) {
  const int64_t now = util::unixSeconds(clock.now());
  const std::string a = files.downloads + "/a.exe", b = files.downloads + "/b.iso";
  // Both files are 40 days old in the downloads folder, so both count as old installers; b is
  // stuck, and that one stuck item turns the whole reply into a failure.
  files.files = {{a, 1, now - 40 * 86400}, {b, 1, now - 40 * 86400}};
  trash.present = {a, b};
  trash.stuck = {b};
  EXPECT_EQ(act({{"action", "disk.trashInstallers"}}),
            (json{{"ok", false}, {"message", "Some installers couldn't be moved."}}));
  trash.stuck.clear();
  // present is set again in full, so both files are there to be moved on the second try.
  trash.present = {a, b};
  EXPECT_EQ(act({{"action", "disk.trashInstallers"}}),
            (json{{"ok", true}, {"message", "Moved 2 old installers to the " + kBin + "."}}));
}

}  // namespace
