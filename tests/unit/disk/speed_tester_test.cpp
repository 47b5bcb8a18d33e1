// The drive speed test: the free-space edge, the five failures (no file left after any),
// the speeds and the block, the progress, and the queue with its worker.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "disk/speed_tester.h"
#include "fakes/fake_drives.h"
#include "fakes/manual_clock.h"
#include "os/system.h"
#include "unit/disk/scan_fixture.h"

namespace {

using std::chrono::seconds;

// Holds the worker at a point until the test lets it go, and says when it got there.
class Gate {
 public:
  // Records the arrival and wakes waitArrived, then blocks the calling worker thread until open is
  // called. One condition variable serves both directions, hence notify_all.
  void arrive() {
    std::unique_lock lock(mu_);
    arrived_ = true;
    cv_.notify_all();
    cv_.wait(lock, [this] { return open_; });
  }
  // Waits up to 60 seconds for arrive and returns false if the worker never got there, so a broken
  // test fails instead of hanging.
  bool waitArrived() {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, seconds(60), [this] { return arrived_; });
  }
  // Setting open_ under the lock means a worker that has not yet started waiting still sees it and
  // does not block.
  void open() {
    std::lock_guard lock(mu_);
    open_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool arrived_ = false, open_ = false;
};

// The total is four times the minimum free space; each test chooses free. An empty serial is the
// default, and test 835 relies on it.
os::DriveFacts drive(const std::string& letter, uint64_t free, const std::string& serial = "",
                     int type = os::DriveFixed) {
  os::DriveFacts f;
  f.letter = letter;
  f.root = letter + "\\";
  f.type = type;
  f.total = 4 * disk::kTestMinFree;
  f.free = free;
  f.serial = serial;
  return f;
}

// Copies into a disk::Drive the facts that run uses: letter, root, free and total space, and
// serial.
disk::Drive asDrive(const os::DriveFacts& f) {
  disk::Drive d;
  d.Letter = f.letter;
  d.Root = f.root;
  d.Free = f.free;
  d.Total = f.total;
  d.Serial = f.serial;
  return d;
}

// The save callback runs on the tester's worker thread while the test reads the results, so both
// sides take mu.
struct Saved {
  std::mutex mu;
  std::map<std::string, app::SpeedResult> results;
  int saves = 0;
};

struct Rig {
  fakes::ManualClock clock;
  fakes::FakeDrives drives{&clock};
  Saved saved;
  // key is the drive's serial, or its letter when it has none, as ADriveGoneSinceQueueing...
  // shows.
  disk::SpeedTester tester{drives, clock, [this](const std::string& key, const app::SpeedResult& r) {
                             std::lock_guard lock(saved.mu);
                             saved.results[key] = r;
                             ++saved.saves;
                           }};
};

// Exactly kTestMinFree free passes, while one byte less is refused before a test file is created,
// so created does not move.
TEST(SpeedTest, StartsWithExactlyOnePointFiveGiBFreeAndNotOneByteLess) {
  Rig rig;
  disk::SpeedOutcome edge = rig.tester.run(asDrive(drive("C:", disk::kTestMinFree)));
  EXPECT_TRUE(edge.ok) << edge.error;
  const int filesBefore = rig.drives.created;
  disk::SpeedOutcome less = rig.tester.run(asDrive(drive("C:", disk::kTestMinFree - 1)));
  EXPECT_FALSE(less.ok);
  EXPECT_EQ(less.error, "not enough free space to test");
  EXPECT_EQ(rig.drives.created, filesBefore);  // refused before any file was made
}

TEST(SpeedTest, EachFailureHasItsTextAndLeavesNoFile) {
  struct Case {
    const char* what;
    fakes::FakeTestFileScript script;
    std::string error;
  };
  // Each script breaks one step: creating the file, the write of block 3, a first write that
  // returns zero bytes, reopening the file for reading, and reading, which ends after zero blocks.
  fakes::FakeTestFileScript create, write, zero, open, read;
  create.createFails = true;
  write.failWriteAt = 3;
  zero.failWriteAt = 0;
  zero.writeReturnsZero = true;
  open.openForReadingFails = true;
  read.readEndsAfter = 0;
  const Case cases[] = {
      {"no file", create, "can't write to this drive"},
      {"a failed write", write, "writing failed"},
      {"a write of nothing", zero, "writing failed"},
      {"no reading", open, "reading failed"},
      {"nothing read", read, "the test didn't finish"},
  };
  // A fresh Rig per case keeps counters apart; alive counts test files that still exist, and it
  // must be 0 after every failure.
  for (const Case& c : cases) {
    Rig rig;
    rig.drives.script = c.script;
    disk::SpeedOutcome out = rig.tester.run(asDrive(drive("D:", disk::kTestMinFree * 2)));
    EXPECT_FALSE(out.ok) << c.what;
    EXPECT_EQ(out.error, c.error) << c.what;
    EXPECT_EQ(rig.drives.alive, 0) << c.what << ": the test file stayed";
  }
}

// 64 writes of 50 ms take 3.2 s and 64 reads of 25 ms take 1.6 s on the manual clock. With 512 MiB
// per phase, that gives 160 and 320 MiB/s.
TEST(SpeedTest, SpeedsAreMiBPerSecondOfEachPhaseWithAnAlignedPatternedBlock) {
  Rig rig;
  rig.drives.script.perWrite = std::chrono::milliseconds(50);  // 64 blocks: 3.2 s
  rig.drives.script.perRead = std::chrono::milliseconds(25);   // 1.6 s
  rig.drives.script.alignment = 65536;
  const util::WallTime before = rig.clock.now();
  disk::SpeedOutcome out = rig.tester.run(asDrive(drive("D:", disk::kTestMinFree)));
  ASSERT_TRUE(out.ok) << out.error;
  EXPECT_DOUBLE_EQ(out.result.WriteMBs, 512 / 3.2);
  EXPECT_DOUBLE_EQ(out.result.ReadMBs, 512 / 1.6);
  // The date is taken after both phases: the start plus 4.8 s.
  EXPECT_EQ(out.result.Date, before + std::chrono::milliseconds(3200 + 1600));
  EXPECT_EQ(rig.drives.alive, 0);

  // All 64 write buffers must meet the 65536-byte alignment the script demands.
  ASSERT_EQ(rig.drives.alignedBuffers.size(), 64u);
  for (bool aligned : rig.drives.alignedBuffers) EXPECT_TRUE(aligned);
  // The first 600 bytes of the first block must follow byte i = 7 * i mod 256.
  ASSERT_EQ(rig.drives.firstBlock.size(), 600u);
  for (size_t i = 0; i < 600; ++i)
    ASSERT_EQ(uint8_t(rig.drives.firstBlock[i]), uint8_t(7 * i % 256)) << "byte " << i;
}

// At write block 32 of 64, progress is 0.25. At read block 0 the phase still reads Writing at 0.5,
// and when the run ends the phase is Reading at 1.0.
TEST(SpeedTest, ProgressIsOneHalfWhenWritingEndsAndReadingBegins) {
  Rig rig;
  std::vector<std::pair<std::string, double>> seen;
  rig.drives.onWrite = [&](int64_t block) {
    if (block == 32) seen.emplace_back(rig.tester.state().phase, rig.tester.state().progress);
  };
  rig.drives.onRead = [&](int64_t block) {
    if (block == 0) seen.emplace_back(rig.tester.state().phase, rig.tester.state().progress);
  };
  ASSERT_TRUE(rig.tester.run(asDrive(drive("D:", disk::kTestMinFree))).ok);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].first, "Writing");
  EXPECT_DOUBLE_EQ(seen[0].second, 0.25);
  EXPECT_EQ(seen[1].first, "Writing");
  EXPECT_DOUBLE_EQ(seen[1].second, 0.5);
  EXPECT_EQ(rig.tester.state().phase, "Reading");
  EXPECT_DOUBLE_EQ(rig.tester.state().progress, 1.0);
}

// The gate holds the worker in the first write of the first test file. While D: is under test,
// queuing C:, D: and E: adds only C: and E:, and repeating it adds nothing. Once released, files
// are made on D:, C: and E: in that order, and D:'s result is saved under its serial D0.
TEST(SpeedQueue, TestAllDuringATestQueuesEveryOtherDriveOnceAndAgainNothingNew) {
  Rig rig;
  rig.drives.setDrives({drive("C:", disk::kTestMinFree, "C0"), drive("D:", disk::kTestMinFree, "D0"),
                        drive("E:", disk::kTestMinFree, "E0")});
  Gate gate;
  rig.drives.onWrite = [&](int64_t block) {
    if (block == 0 && rig.drives.createdOn.size() == 1) gate.arrive();
  };
  rig.tester.enqueue({"D:"});
  ASSERT_TRUE(gate.waitArrived());
  EXPECT_EQ(rig.tester.state().testing, "D:");
  rig.tester.enqueue({"C:", "D:", "E:"});
  EXPECT_EQ(rig.tester.state().queue, (std::vector<std::string>{"C:", "E:"}));
  rig.tester.enqueue({"C:", "D:", "E:"});
  EXPECT_EQ(rig.tester.state().queue, (std::vector<std::string>{"C:", "E:"}));
  gate.open();
  ASSERT_TRUE(rig.tester.waitIdle(seconds(60)));
  EXPECT_EQ(rig.drives.createdOn, (std::vector<std::string>{"D:", "C:", "E:"}));
  disk::TesterState idle = rig.tester.state();
  EXPECT_TRUE(idle.testing.empty());
  EXPECT_TRUE(idle.queue.empty());
  std::lock_guard lock(rig.saved.mu);
  EXPECT_EQ(rig.saved.results.size(), 3u);
  EXPECT_EQ(rig.saved.results.count("D0"), 1u);
}

// failWriteAt = 1 makes a write fail: the error is kept under the letter and nothing is saved.
// With -1 the next run succeeds, which clears the error and saves under D0.
TEST(SpeedQueue, AFailureIsKeptPerLetterUntilALaterTestSucceeds) {
  Rig rig;
  rig.drives.setDrives({drive("D:", disk::kTestMinFree, "D0")});
  rig.drives.script.failWriteAt = 1;
  rig.tester.enqueue({"D:"});
  ASSERT_TRUE(rig.tester.waitIdle(seconds(60)));
  EXPECT_EQ(rig.tester.state().lastErr, (std::map<std::string, std::string>{{"D:", "writing failed"}}));
  EXPECT_EQ(rig.saved.saves, 0);  // an earlier result stays as it was

  rig.drives.script.failWriteAt = -1;
  rig.tester.enqueue({"D:"});
  ASSERT_TRUE(rig.tester.waitIdle(seconds(60)));
  EXPECT_TRUE(rig.tester.state().lastErr.empty());
  EXPECT_EQ(rig.saved.saves, 1);
  EXPECT_EQ(rig.saved.results.count("D0"), 1u);
}

// X: is not among the current drives, so it is skipped without an error. /mnt/data has no serial,
// so its result is saved under the letter.
TEST(SpeedQueue, ADriveGoneSinceQueueingIsSkippedSilentlyAndOneWithoutSerialIsKeptByLetter) {
  Rig rig;
  rig.drives.setDrives({drive("/mnt/data", disk::kTestMinFree)});
  rig.tester.enqueue({"X:", "/mnt/data"});
  ASSERT_TRUE(rig.tester.waitIdle(seconds(60)));
  EXPECT_TRUE(rig.tester.state().lastErr.empty());
  EXPECT_EQ(rig.drives.createdOn, (std::vector<std::string>{"/mnt/data"}));
  EXPECT_EQ(rig.saved.results.count("/mnt/data"), 1u);
  EXPECT_EQ(rig.saved.saves, 1);
}

// The stop is requested during the write of block 2, so run reports failure and the test file is
// removed.
TEST(SpeedQueue, AStopEndsTheTestBetweenBlocksWithoutRecordingIt) {
  Rig rig;
  rig.drives.setDrives({drive("D:", disk::kTestMinFree, "D0")});
  util::StopSource stop;
  rig.drives.onWrite = [&](int64_t block) {
    if (block == 2) stop.requestStop();
  };
  disk::SpeedOutcome out = rig.tester.run(asDrive(drive("D:", disk::kTestMinFree)), stop.token());
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(rig.drives.alive, 0);
}

}  // namespace
