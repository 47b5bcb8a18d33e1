/*
 * Checks that LinuxProcessControl's priority changes also move the kernel's per-session autogroup
 * nice value, read through groupNice, and that they put it back. Each test starts real processes
 * through Child, changes them with setPriority and compares the group value with the process's own
 * nice value from seen. A group moves only when every process in its session has been changed the
 * same way. It is put back when changes are undone, differ or outlive their processes. When the
 * autogroup switch file reads 0, only the process changes.
 */
#include <gtest/gtest.h>

#include <map>

#include "os/linux/process_control.h"
#include "sched_test_support.h"

namespace {

using namespace schedtest;
using os::Efficiency;
using os::lnx::LinuxProcessControl;
using os::lnx::ProcessControlOptions;

// The processes whose parent is pid.
std::vector<pid_t> childrenOf(pid_t parent) {
  // Lists /proc and keeps only the entries whose stat file names parent as the parent pid.
  std::vector<std::string> names;
  std::vector<pid_t> out;
  os::lnx::listFolder("/proc", names);
  for (const auto& n : names) {
    // Only all-digit names in /proc are processes; entries such as "self" or "sys" are skipped.
    if (n.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string stat = linuxtest::readText("/proc/" + n + "/stat");
    // The command name sits in parentheses and may itself hold spaces or ')', so the fields are
    // read after the last ')': first the state, then the parent pid.
    auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream in(stat.substr(close + 1));
    std::string state;
    pid_t ppid = 0;
    if (in >> state >> ppid && ppid == parent) out.push_back(std::stoi(n));
  }
  return out;
}

class Autogroups : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only the first character is compared, so a trailing newline or a missing file (empty text)
    // does not matter.
    if (linuxtest::readText("/proc/sys/kernel/sched_autogroup_enabled").substr(0, 1) != "1")
      GTEST_SKIP() << "autogroups are off on this machine";
    if (::geteuid() != 0 || !hasCapSysNice())
      GTEST_SKIP() << "group nice values are only changed with CAP_SYS_ADMIN";
  }

  // A shell with two sleeping children, all three in one session and so one group.
  struct Session {
    // "wait" keeps the shell alive, so both sleepers stay its children and in its session until
    // the destructor kills the group.
    Child shell{"sh", {"-c", "sleep 1000 & sleep 1000 & wait"}};
    std::vector<pid_t> sleepers;
    // The shell leads its own process group: the sleepers end with it.
    ~Session() {
      if (shell.started()) ::kill(-shell.pid(), SIGKILL);
    }
  };
  void startSession(Session& s) {
    ASSERT_TRUE(s.shell.started());
    // Polls until exactly two children show up; sleepers is filled as the loop runs, so it holds
    // that last list.
    ASSERT_TRUE(linuxtest::waitFor([&] {
      s.sleepers = childrenOf(s.shell.pid());
      return s.sleepers.size() == 2;
    }));
    // Both processes must print the same /proc autogroup text, or the later group checks would
    // measure different groups.
    ASSERT_TRUE(linuxtest::readText("/proc/" + std::to_string(s.sleepers[0]) + "/autogroup") ==
                linuxtest::readText("/proc/" + std::to_string(s.shell.pid()) + "/autogroup"));
  }
};

TEST_F(Autogroups, TheGroupFollowsTheClassAndComesBack) {
  struct Case {
    uint32_t cls;
    Efficiency eff;
    int group;
  };
  // High gives a group nice of -5, below normal gives 5 and idle gives 19; each case starts from a
  // fresh sleeper at 0.
  const Case cases[] = {{os::kPriorityHigh, Efficiency::Off, -5},
                        {os::kPriorityBelowNormal, Efficiency::On, 5},
                        {os::kPriorityIdle, Efficiency::On, 19}};
  LinuxProcessControl pc;
  for (const auto& c : cases) {
    Child child = Child::sleeper();
    ASSERT_TRUE(child.started());
    ASSERT_EQ(groupNice(child.pid()), 0);
    auto saved = pc.getPriority(child.pid());
    ASSERT_TRUE(saved);
    ASSERT_TRUE(pc.setPriority(child.pid(), c.cls, c.eff));
    EXPECT_EQ(groupNice(child.pid()), c.group) << std::hex << c.cls;
    // Setting the saved class again with Efficiency::Default must bring the group back to 0, not
    // just the process.
    pc.setPriority(child.pid(), *saved, Efficiency::Default);
    EXPECT_EQ(groupNice(child.pid()), 0) << std::hex << c.cls;
  }
}

// A group is a whole session: its value changes only while every process in it is
// changed, and changed the same way. Bystanders (here the shell) keep it as it was.
TEST_F(Autogroups, AGroupChangesOnlyWhenEveryProcessInItChangesTheSameWay) {
  Session s;
  startSession(s);
  const pid_t shell = s.shell.pid(), first = s.sleepers[0], second = s.sleepers[1];
  LinuxProcessControl pc;
  std::map<pid_t, uint32_t> saved;
  for (pid_t pid : {shell, first, second}) {
    auto state = pc.getPriority(pid);
    ASSERT_TRUE(state);
    saved[pid] = *state;
  }

  // Only the two sleepers are changed here, so the shell keeps the group from moving.
  ASSERT_TRUE(pc.setPriority(first, os::kPriorityIdle, Efficiency::On));
  ASSERT_TRUE(pc.setPriority(second, os::kPriorityIdle, Efficiency::On));
  EXPECT_EQ(seen(first).nice, 19) << "the processes themselves change";
  EXPECT_EQ(groupNice(shell), 0) << "the shell is a bystander: its group stays";
  ASSERT_TRUE(pc.setPriority(shell, os::kPriorityIdle, Efficiency::On));
  EXPECT_EQ(groupNice(shell), 19) << "now every process in the group is calmed";
  // The second sleeper now differs from the other two, so the group goes back to 0 even though two
  // processes are still idle.
  ASSERT_TRUE(pc.setPriority(second, os::kPriorityHigh, Efficiency::Off));
  EXPECT_EQ(groupNice(shell), 0) << "changed in different ways: the group as it was";
  // Every process gets its saved class back, so the session leaves the test as it found it.
  for (pid_t pid : {shell, first, second}) pc.setPriority(pid, saved[pid], Efficiency::Default);
  EXPECT_EQ(groupNice(shell), 0);
  EXPECT_EQ(seen(first).nice, 0);
}

TEST_F(Autogroups, AGroupWhoseChangedProcessesEndedIsPutBack) {
  Session s;
  startSession(s);
  {
    // pc lives in this inner scope so that its destruction, not a further call, is what the last
    // check sees.
    LinuxProcessControl pc;
    for (pid_t pid : {s.shell.pid(), s.sleepers[0], s.sleepers[1]})
      ASSERT_TRUE(pc.setPriority(pid, os::kPriorityIdle, Efficiency::On));
    ASSERT_EQ(groupNice(s.shell.pid()), 19);
    ::kill(s.sleepers[0], SIGKILL);
    ASSERT_TRUE(linuxtest::waitFor([&] { return childrenOf(s.shell.pid()).size() == 1; }));
    // The next change of any process notices it; the rest are still all calmed.
    Child other = Child::sleeper();
    // A change to an unrelated sleeper is the next setPriority call, which is when pc sees that
    // the killed sleeper is gone.
    ASSERT_TRUE(pc.setPriority(other.pid(), 0, Efficiency::On));
    EXPECT_EQ(groupNice(s.shell.pid()), 19);
  }
  // With no further change, the end of the program puts it back.
  EXPECT_EQ(groupNice(s.shell.pid()), 0);
}

TEST_F(Autogroups, WithAutogroupsOffOnlyTheProcessChanges) {
  linuxtest::TempFolder tmp;
  linuxtest::writeText(tmp / "switch", "0\n");
  ProcessControlOptions o;
  // Pointing autogroupSwitch at a file that reads "0" turns the group handling off without
  // touching the real kernel switch.
  o.autogroupSwitch = tmp / "switch";
  LinuxProcessControl pc(o);
  Child child = Child::sleeper();
  ASSERT_TRUE(pc.setPriority(child.pid(), os::kPriorityHigh, Efficiency::Off));
  EXPECT_EQ(seen(child.pid()).nice, -5);
  EXPECT_EQ(groupNice(child.pid()), 0);
}

}  // namespace
