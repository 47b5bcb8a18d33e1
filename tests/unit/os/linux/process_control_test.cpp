/*
 * Runs LinuxProcessControl against real sleeping child processes and checks what the kernel
 * reports through seen(): nice value, scheduling policy and I/O priority. Most tests follow the
 * same order: getPriority saves the starting state as a number, setPriority applies a priority
 * class and efficiency mode, and that saved number is then passed back to setPriority in place of
 * a class to restore the exact start. The root tests skip without CAP_SYS_NICE, because lowering a
 * nice value needs it. The last test needs no privilege, because every call it makes is expected
 * to be refused.
 */
#include "os/linux/process_control.h"

#include <gtest/gtest.h>

#include "sched_test_support.h"

namespace {

using namespace schedtest;
using os::Efficiency;
using os::lnx::IoPriority;
using os::lnx::LinuxProcessControl;
using os::lnx::ProcessControlOptions;
namespace lx = os::lnx;

// The I/O priority of a process that never set one; a fresh sleeper reports this, as checked
// before each role is applied.
const IoPriority kIoNone{lx::kIoClassNone, 0};
const IoPriority kIoIdle{lx::kIoClassIdle, 0};
const IoPriority kIoBE0{lx::kIoClassBE, 0};

// The changes as root makes them, so that nice values move both ways.
class RootProcessControl : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!hasCapSysNice()) GTEST_SKIP() << "needs CAP_SYS_NICE; Unprivileged.* covers the rest";
  }
  // Autogroups are left out here; their own tests follow.
  linuxtest::TempFolder tmp;
  // Rewrites the file with 0 on every call before pointing autogroupSwitch at it, so each test
  // reads the same switch content whatever an earlier test left there.
  ProcessControlOptions noGroups() {
    linuxtest::writeText(tmp / "autogroup", "0\n");
    ProcessControlOptions o;
    o.autogroupSwitch = tmp / "autogroup";
    return o;
  }
};

TEST_F(RootProcessControl, EachRoleIsAppliedAndPutBackExactly) {
  struct Case {
    const char* role;
    uint32_t cls;
    Efficiency eff;
    Seen during;
  };
  // Nice values follow the class: High gives -5, BelowNormal 5, Idle 19, and class 0 leaves nice
  // at 0. Efficiency On adds batch policy with idle I/O, while Off gives normal policy with
  // reset-on-fork and best effort 0.
  const Case cases[] = {
      // What the target starts begins with ordinary values (reset on fork).
      {"target", os::kPriorityHigh, Efficiency::Off,
       {-5, lx::kSchedOther | lx::kSchedResetOnFork, kIoBE0}},
      {"held back", os::kPriorityBelowNormal, Efficiency::On, {5, lx::kSchedBatch, kIoIdle}},
      {"helper", os::kPriorityIdle, Efficiency::On, {19, lx::kSchedBatch, kIoIdle}},
      {"efficiency only", 0, Efficiency::On, {0, lx::kSchedBatch, kIoIdle}},
  };
  LinuxProcessControl pc(noGroups());
  for (const auto& c : cases) {
    Child child = Child::sleeper();
    ASSERT_TRUE(child.started());
    const Seen before = seen(child.pid());
    // The child inherits the test's own values; if they are not the defaults, the later
    // exact-return check would not show that anything was put back.
    ASSERT_EQ(before, (Seen{0, lx::kSchedOther, kIoNone})) << "the test runs niced";
    auto saved = pc.getPriority(child.pid());
    ASSERT_TRUE(saved) << c.role;
    // Nice 0 with the normal policy counts as not raised.
    EXPECT_FALSE(pc.isRaised(*saved)) << c.role;
    EXPECT_TRUE(pc.setPriority(child.pid(), c.cls, c.eff)) << c.role;
    EXPECT_EQ(seen(child.pid()), c.during) << c.role;
    // The saved number goes where a class normally goes; Efficiency::Default leaves the mode to
    // what that saved state holds.
    EXPECT_TRUE(pc.setPriority(child.pid(), *saved, Efficiency::Default)) << c.role;
    EXPECT_EQ(seen(child.pid()), before) << c.role;
  }
}

TEST_F(RootProcessControl, UnusualStartingStatesComeBackExactly) {
  struct Case {
    const char* what;
    Seen start;
    uint32_t cls;
    Efficiency eff;
    Seen during;
  };
  const int batchROF = lx::kSchedBatch | lx::kSchedResetOnFork;
  // The class moves nice only toward its own value. 12 stays 12 under BelowNormal (5), and -10
  // stays -10 under High (-5), while policy and I/O priority are still replaced.
  const Case cases[] = {
      {"batch with reset-on-fork, best-effort 2",
       {3, batchROF, {lx::kIoClassBE, 2}},
       os::kPriorityHigh,
       Efficiency::Off,
       {-5, lx::kSchedOther | lx::kSchedResetOnFork, kIoBE0}},
      {"already niced further than held back",
       {12, lx::kSchedOther, {lx::kIoClassBE, 7}},
       os::kPriorityBelowNormal,
       Efficiency::On,
       {12, lx::kSchedBatch, kIoIdle}},
      {"already higher than a target",
       {-10, lx::kSchedOther, kIoNone},
       os::kPriorityHigh,
       Efficiency::Off,
       {-10, lx::kSchedOther | lx::kSchedResetOnFork, kIoBE0}},
      {"idle I/O made best effort",
       {0, lx::kSchedBatch, kIoIdle},
       os::kPriorityHigh,
       Efficiency::Off,
       {-5, lx::kSchedOther | lx::kSchedResetOnFork, kIoBE0}},
  };
  LinuxProcessControl pc(noGroups());
  for (const auto& c : cases) {
    Child child = Child::sleeper();
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(setSched(child.pid(), c.start.nice, c.start.policy, c.start.io)) << c.what;
    ASSERT_EQ(seen(child.pid()), c.start) << c.what;
    auto saved = pc.getPriority(child.pid());
    ASSERT_TRUE(saved);
    EXPECT_TRUE(pc.setPriority(child.pid(), c.cls, c.eff)) << c.what;
    EXPECT_EQ(seen(child.pid()), c.during) << c.what;
    // The restore's return value is not checked; the next line compares the whole state instead.
    pc.setPriority(child.pid(), *saved, Efficiency::Default);
    EXPECT_EQ(seen(child.pid()), c.start) << c.what;
  }
}

TEST_F(RootProcessControl, RaisedStatesAreRecognised) {
  LinuxProcessControl pc(noGroups());
  Child child = Child::sleeper();
  ASSERT_TRUE(child.started());
  struct Case {
    int nice;
    int policy;
    bool raised;
  };
  // Only a negative nice makes the normal policy raised; nice 4 under batch is not.
  const Case cases[] = {
      {0, lx::kSchedOther, false}, {-3, lx::kSchedOther, true}, {4, lx::kSchedBatch, false}};
  for (const auto& c : cases) {
    ASSERT_TRUE(setSched(child.pid(), c.nice, c.policy, kIoNone));
    auto saved = pc.getPriority(child.pid());
    ASSERT_TRUE(saved);
    EXPECT_EQ(pc.isRaised(*saved), c.raised) << c.nice;
  }
  // SCHED_FIFO at priority 1 counts as raised whatever its nice value.
  sched_param fifo{1};
  ASSERT_EQ(::sched_setscheduler(child.pid(), SCHED_FIFO, &fifo), 0);
  auto saved = pc.getPriority(child.pid());
  ASSERT_TRUE(saved);
  EXPECT_TRUE(pc.isRaised(*saved));
  // A realtime process keeps its policy whatever efficiency mode is asked for.
  EXPECT_TRUE(pc.setPriority(child.pid(), os::kPriorityIdle, Efficiency::On));
  EXPECT_EQ(::sched_getscheduler(child.pid()), SCHED_FIFO);
  // Windows' own values mean the same here.
  EXPECT_TRUE(pc.isRaised(os::kPriorityHigh));
  EXPECT_TRUE(pc.isRaised(os::kPriorityRealtime));
  EXPECT_FALSE(pc.isRaised(os::kPriorityBelowNormal));
}

TEST_F(RootProcessControl, EveryThreadFollowsExceptThoseWithValuesOfTheirOwn) {
  // The main thread plus three daemon threads give four tasks, all sleeping until the child is
  // ended.
  Child child(
      "/usr/bin/python3",
      {"-c",
       "import threading, time\n"
       "for _ in range(3): threading.Thread(target=time.sleep, args=(1000,), daemon=True).start()\n"
       "time.sleep(1000)"});
  ASSERT_TRUE(child.started());
  // The threads start asynchronously, so the test waits until all four show up before choosing
  // one.
  ASSERT_TRUE(linuxtest::waitFor([&] { return tasksOf(child.pid()).size() == 4; }));
  auto tasks = tasksOf(child.pid());
  // Picks the last listed task that is not the main thread.
  pid_t own = 0;  // a worker that chose its own nice value and I/O priority
  for (pid_t t : tasks)
    if (t != child.pid()) own = t;
  const Seen ownStart{10, lx::kSchedOther, {lx::kIoClassBE, 7}};
  ASSERT_TRUE(setSched(own, ownStart.nice, ownStart.policy, ownStart.io));

  LinuxProcessControl pc(noGroups());
  auto saved = pc.getPriority(child.pid());
  ASSERT_TRUE(saved);
  ASSERT_TRUE(pc.setPriority(child.pid(), os::kPriorityBelowNormal, Efficiency::On));
  for (pid_t t : tasks) {
    // The worker keeps its own nice 10 and best effort 7 and takes only the batch policy; the
    // other threads get BelowNormal's 5 with idle I/O.
    if (t == own) EXPECT_EQ(seen(child.pid(), t), (Seen{10, lx::kSchedBatch, {lx::kIoClassBE, 7}}));
    else EXPECT_EQ(seen(child.pid(), t), (Seen{5, lx::kSchedBatch, kIoIdle})) << "thread " << t;
  }
  // Putting the saved number back also returns the worker to its own starting values, not to the
  // main thread's.
  pc.setPriority(child.pid(), *saved, Efficiency::Default);
  for (pid_t t : tasks) {
    if (t == own) EXPECT_EQ(seen(child.pid(), t), ownStart);
    else EXPECT_EQ(seen(child.pid(), t), (Seen{0, lx::kSchedOther, kIoNone})) << "thread " << t;
  }
}

TEST(ProcessControl, GoneAndImpossibleProcessesAreRefused) {
  // Default options here, so this test runs without privilege.
  LinuxProcessControl pc;
  Child child = Child::sleeper();
  ASSERT_TRUE(child.started());
  const pid_t gone = child.pid();
  child.end();
  // pid 0 would mean this program itself.
  for (uint32_t pid : {0u, uint32_t(gone), 0x80000000u}) {
    EXPECT_FALSE(pc.getPriority(pid)) << pid;
    EXPECT_FALSE(pc.setPriority(pid, os::kPriorityIdle, Efficiency::On)) << pid;
  }
  Child other = Child::sleeper();
  ASSERT_TRUE(other.started());
  const Seen before = seen(other.pid());
  // A number with the saved-state mark but bits no state has is refused, not guessed at.
  EXPECT_FALSE(pc.setPriority(other.pid(), lx::kSavedStateMark | (1u << 20), Efficiency::On));
  // Without the saved-state mark, 0x1234 is read as a class, and no class has that value.
  EXPECT_FALSE(pc.setPriority(other.pid(), 0x1234, Efficiency::On)) << "no such class";
  // Neither refused call may have changed the living process.
  EXPECT_EQ(seen(other.pid()), before);
}

}  // namespace
