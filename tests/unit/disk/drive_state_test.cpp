// The drives of the disk section: facts in GiB, the rates now, the queue, the last error,
// the stored result found by serial whatever letter the drive has today, and the test
// under way.
#include <gtest/gtest.h>

#include "api/disk_actions.h"
#include "api/disk_state.h"
#include "fakes/fake_drives.h"
#include "fakes/fake_folders.h"
#include "fakes/manual_clock.h"
#include "os/system.h"

namespace {

using util::json;

// Builds a drive of 4 GiB total (4 << 30 bytes) and 1 GiB free, so the expected totalGB 4.0,
// freeGB 1.0 and used 0.75 follow directly from it; the root is the letter plus a backslash.
os::DriveFacts facts(const std::string& letter, int type, const std::string& serial) {
  os::DriveFacts f;
  f.letter = letter;
  f.root = letter + "\\";
  f.type = type;
  f.total = 4ull << 30;
  f.free = 1ull << 30;
  f.serial = serial;
  f.fs = "NTFS";
  f.label = "Data";
  return f;
}

// Fixture that wires a real DiskScanner and SpeedTester onto fake folders, fake drives and a
// manual clock, so that api::diskState reads everything through records.
struct DriveState : ::testing::Test {
  fakes::ManualClock clock;
  fakes::FakeFolders folders;
  fakes::FakeDrives drives{&clock};
  std::function<void(const util::StopToken&)> worker;  // held: the queue shows
  api::DiskRecords records;

  DriveState() {
    records.scan = std::make_unique<disk::DiskScanner>(folders, clock);
    records.drives = &drives;
    records.clock = &clock;
    // The last argument is the tester's start callback; it stores the worker function instead of
    // running it, so enqueued drives stay queued and are never tested while a test runs.
    records.speed = std::make_unique<disk::SpeedTester>(drives, clock, nullptr,
                                                        [this](auto fn) { worker = fn; });
  }
  // Runs the stored worker once, with a token whose stop was already requested, so the held work
  // is not left pending; skipped when nothing was ever enqueued.
  ~DriveState() override {
    if (!worker) return;
    util::StopSource quit;
    quit.requestStop();
    worker(quit.token());
  }
};

// The result is stored under the serial 0000ABCD while the drive sits at F:, so diskState must
// match stored results by serial, not by letter.
TEST_F(DriveState, ARemovableDriveOnAnotherLetterShowsItsStoredTopSpeed) {
  drives.setDrives({facts("F:", os::DriveRemovable, "0000ABCD")});
  app::SpeedResult r;
  r.WriteMBs = 95.5;
  r.ReadMBs = 140.25;
  r.Date = util::fromUnixSeconds(1767312000);  // 2026-01-02 00:00 UTC
  records.speedResults = [r] { return std::map<std::string, app::SpeedResult>{{"0000ABCD", r}}; };
  records.driveRates = [] {
    // The pair is read then write, in bytes per second: 3 * 1048576 and 1048576 appear as readMBs
    // 3.0 and writeMBs 1.0 after dividing by 1 MiB.
    return std::map<std::string, monitor::DriveRate>{{"F:", {3.0 * 1048576, 1048576}}};
  };
  json d = api::diskState(records)["drives"][0];
  EXPECT_EQ(d["letter"], "F:");
  EXPECT_EQ(d["type"], "Removable");
  EXPECT_EQ(d["label"], "Data");
  EXPECT_EQ(d["fs"], "NTFS");
  EXPECT_EQ(d["system"], false);
  EXPECT_DOUBLE_EQ(d["totalGB"].get<double>(), 4.0);
  EXPECT_DOUBLE_EQ(d["freeGB"].get<double>(), 1.0);
  // used is (total - free) / total: (4 - 1) / 4 = 0.75.
  EXPECT_DOUBLE_EQ(d["used"].get<double>(), 0.75);
  EXPECT_DOUBLE_EQ(d["readMBs"].get<double>(), 3.0);
  EXPECT_DOUBLE_EQ(d["writeMBs"].get<double>(), 1.0);
  EXPECT_EQ(d["queued"], false);
  EXPECT_EQ(d["error"], "");
  // The stored speeds pass through unchanged, and the date shows only as month abbreviation and
  // day, as monthDay formats it.
  EXPECT_EQ(d["test"], (json{{"writeMBs", 95.5}, {"readMBs", 140.25}, {"date", "Jan 2"}}));
  EXPECT_FALSE(d.contains("testing"));
}

// No rates map and no results are set, and D: has an empty serial; the drive still appears,
// readMBs falls back to 0 and there is no test key.
TEST_F(DriveState, WithoutRatesOrResultsTheDriveStillShows) {
  drives.setDrives({facts("C:", os::DriveFixed, "11112222"), facts("D:", os::DriveFixed, "")});
  json list = api::diskState(records)["drives"];
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1]["readMBs"], 0.0);
  EXPECT_FALSE(list[1].contains("test"));
}

// The first half goes through the live tester, whose worker is held, so both letters stay queued;
// the second half feeds driveJson a hand-built TesterState.
TEST_F(DriveState, QueuedErrorAndTestingComeFromTheTester) {
  drives.setDrives({facts("C:", os::DriveFixed, "1"), facts("D:", os::DriveFixed, "2")});
  records.speed->enqueue({"C:", "D:"});
  json list = api::diskState(records)["drives"];
  EXPECT_EQ(list[0]["queued"], true);
  EXPECT_EQ(list[1]["queued"], true);

  disk::TesterState t;
  t.testing = "D:";
  t.phase = "Reading";
  t.progress = 0.625;
  t.queue = {"C:"};
  // Errors are kept per letter, and C: is both queued and in error, so error and queued are
  // reported independently.
  t.lastErr = {{"C:", "reading failed"}};
  disk::Drive c, d;
  c.Letter = "C:";
  d.Letter = "D:";
  json jc = api::driveJson(c, nullptr, t, nullptr, clock);
  json jd = api::driveJson(d, nullptr, t, nullptr, clock);
  EXPECT_EQ(jc["error"], "reading failed");
  EXPECT_EQ(jc["queued"], true);
  EXPECT_FALSE(jc.contains("testing"));
  // Only the drive named in testing gets the phase and progress object, and D: is not queued
  // because t.queue holds only C:.
  EXPECT_EQ(jd["testing"], (json{{"phase", "Reading"}, {"progress", 0.625}}));
  EXPECT_EQ(jd["queued"], false);
}

// Month m picks months[m - 1], and day m + 10 runs from 11 to 22, so the cases go from "Jan 11" to
// "Dec 22" with the day unpadded.
TEST(MonthDay, EveryMonthAbbreviated) {
  const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int m = 1; m <= 12; ++m) {
    util::LocalTime t;
    t.month = m;
    t.day = m + 10;
    EXPECT_EQ(api::monthDay(t), std::string(months[m - 1]) + " " + std::to_string(m + 10));
  }
}

}  // namespace
