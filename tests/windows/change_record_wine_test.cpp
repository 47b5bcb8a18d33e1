// The record of changes on real processes: written before a change, emptied as processes
// are put back, and replayed by the next start after the program was killed mid-boost.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "os/windows/parse/change_record.h"
#include "os/windows/process_control.h"
#include "os/windows/text.h"
#include "support.h"

namespace {

using os::Efficiency;
using os::win::WindowsProcessControl;

// A copy of this test program that sleeps until the test ends it.
struct Sleeper {
  wintest::Child c = wintest::startSelf(L"--child-sleep 60000");
  ~Sleeper() {
    if (c.process) {
      TerminateProcess(c.process.get(), 0);
      WaitForSingleObject(c.process.get(), 10000);
    }
  }
  DWORD cls() const { return GetPriorityClass(c.process.get()); }
};

std::string recordPath(const wintest::TempDir& dir) {
  return dir.path() + "\\" + os::win::kChangeRecordFile;
}

os::win::ChangeRecord recordIn(const wintest::TempDir& dir) {
  std::ifstream f(recordPath(dir), std::ios::binary);
  std::stringstream text;
  text << f.rdbuf();
  return os::win::parseChangeRecord(text.str());
}

TEST(ChangeRecord, EachChangeIsRecordedAndTakenOutWhenPutBack) {
  wintest::TempDir dir;
  Sleeper target;
  ASSERT_TRUE(target.c.process);
  WindowsProcessControl control(dir.path());
  ASSERT_EQ(target.cls(), DWORD(NORMAL_PRIORITY_CLASS));
  ASSERT_TRUE(control.setPriority(target.c.pid, os::kPriorityHigh, Efficiency::Off));
  EXPECT_EQ(target.cls(), DWORD(HIGH_PRIORITY_CLASS));
  auto record = recordIn(dir);
  ASSERT_EQ(record.count(target.c.pid), 1u);
  EXPECT_EQ(record[target.c.pid].saved, uint32_t(NORMAL_PRIORITY_CLASS));
  EXPECT_EQ(record[target.c.pid].set, os::kPriorityHigh);
  EXPECT_NE(record[target.c.pid].created, 0);

  // A second change keeps the class from before the first one.
  ASSERT_TRUE(control.setPriority(target.c.pid, os::kPriorityIdle, Efficiency::On));
  record = recordIn(dir);
  EXPECT_EQ(record[target.c.pid].saved, uint32_t(NORMAL_PRIORITY_CLASS));
  EXPECT_EQ(record[target.c.pid].set, os::kPriorityIdle);

  ASSERT_TRUE(control.setPriority(target.c.pid, NORMAL_PRIORITY_CLASS, Efficiency::Default));
  EXPECT_EQ(target.cls(), DWORD(NORMAL_PRIORITY_CLASS));
  EXPECT_FALSE(wintest::fileExists(recordPath(dir))) << "nothing left to put back";
  EXPECT_EQ(control.restoreAfterCrash(), 0);
}

// Where the record can't be written, the process is not changed.
TEST(ChangeRecord, WithoutARecordNoChange) {
  wintest::TempDir dir;
  Sleeper target;
  ASSERT_TRUE(target.c.process);
  WindowsProcessControl control(dir.path() + "\\missing\\folder");
  EXPECT_FALSE(control.setPriority(target.c.pid, os::kPriorityHigh, Efficiency::Off));
  EXPECT_EQ(target.cls(), DWORD(NORMAL_PRIORITY_CLASS));
}

// The program is killed while its boost holds: the next start puts both processes back
// and removes the record; a process that only took over a pid is not touched.
TEST(ChangeRecord, KilledMidBoostTheNextStartPutsBack) {
  wintest::TempDir dir;
  Sleeper target, held;
  ASSERT_TRUE(target.c.process && held.c.process);
  wintest::Child program = wintest::startSelf(
      L"--child-boost \"" + os::win::u16(dir.path()) + L"\" " +
      std::to_wstring(target.c.pid) + L" " + std::to_wstring(held.c.pid));
  ASSERT_TRUE(program.process);
  ASSERT_TRUE(wintest::waitFor([&] { return wintest::fileExists(dir.path() + "\\boosted"); }))
      << "the boosting copy exited with " << wintest::waitExit(program.process.get(), 0);
  EXPECT_EQ(target.cls(), DWORD(HIGH_PRIORITY_CLASS));
  EXPECT_EQ(held.cls(), DWORD(BELOW_NORMAL_PRIORITY_CLASS));
  ASSERT_TRUE(TerminateProcess(program.process.get(), 9));
  ASSERT_EQ(wintest::waitExit(program.process.get()), 9u);
  EXPECT_EQ(target.cls(), DWORD(HIGH_PRIORITY_CLASS)) << "a kill leaves the change in place";
  ASSERT_EQ(recordIn(dir).size(), 2u);

  WindowsProcessControl nextStart(dir.path());
  EXPECT_EQ(nextStart.restoreAfterCrash(), 2);
  EXPECT_EQ(target.cls(), DWORD(NORMAL_PRIORITY_CLASS));
  EXPECT_EQ(held.cls(), DWORD(NORMAL_PRIORITY_CLASS));
  EXPECT_FALSE(wintest::fileExists(recordPath(dir)));
  EXPECT_EQ(nextStart.restoreAfterCrash(), 0) << "once only";
}

// A record that names a pid whose process is another one now (another creation time)
// changes nothing.
TEST(ChangeRecord, AReusedPidIsLeftAlone) {
  wintest::TempDir dir;
  Sleeper other;
  ASSERT_TRUE(other.c.process);
  ASSERT_TRUE(SetPriorityClass(other.c.process.get(), HIGH_PRIORITY_CLASS));
  {
    std::ofstream f(recordPath(dir), std::ios::binary);
    f << "p " << other.c.pid << " 1000 20 80\n";
  }
  WindowsProcessControl nextStart(dir.path());
  EXPECT_EQ(nextStart.restoreAfterCrash(), 0);
  EXPECT_EQ(other.cls(), DWORD(HIGH_PRIORITY_CLASS));
  EXPECT_FALSE(wintest::fileExists(recordPath(dir)));
}

}  // namespace
