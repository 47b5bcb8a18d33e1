// The record of changes on disk: a run killed during a boost leaves it behind, and the
// next start puts back every process still running with the recorded start time, and
// those that process started meanwhile. Runs as root and as an ordinary user alike: the
// changes used here (efficiency mode, holding back) are the ones an ordinary user may undo.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>

#include "os/linux/parse/change_journal_text.h"
#include "os/linux/process_control.h"
#include "os/linux/programs.h"
#include "sched_test_support.h"

namespace {

using namespace schedtest;
using namespace std::chrono_literals;
using os::Efficiency;
using os::lnx::LinuxProcessControl;
using os::lnx::ProcessControlOptions;
namespace lx = os::lnx;

const Seen kNormal{0, lx::kSchedOther, {lx::kIoClassNone, 0}};

uint64_t startTicks(pid_t pid) {
  auto start = lx::parseStatStartTime(linuxtest::readText("/proc/" + std::to_string(pid) + "/stat"));
  return start ? *start : 0;
}

// The creation time as the process table gives it (100-nanosecond units).
int64_t createTime(pid_t pid) {
  return int64_t(startTicks(pid) * (10'000'000 / uint64_t(::sysconf(_SC_CLK_TCK))));
}

// Waits for a condition with a limit far beyond any real wait.
template <typename Fn>
bool eventually(Fn&& fn) {
  for (auto end = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(20ms))
    if (fn()) return true;
  return false;
}

bool policyIsBatch(pid_t pid) { return (seen(pid).policy & ~lx::kSchedResetOnFork) == lx::kSchedBatch; }

class ChangeJournal : public ::testing::Test {
 protected:
  ChangeJournal() {
    linuxtest::writeText(tmp / "autogroup", "0\n");  // groups have tests of their own
    options.autogroupSwitch = tmp / "autogroup";
    options.journalFolder = tmp / "runtime";
  }
  std::string journalPath() const { return options.journalFolder + "/" + lx::kJournalFile; }
  bool journalExists() const { return std::filesystem::exists(journalPath()); }
  lx::JournalEntries journal() const { return lx::parseJournal(linuxtest::readText(journalPath())); }

  linuxtest::TempFolder tmp;
  ProcessControlOptions options;
};

TEST_F(ChangeJournal, AKilledRunIsPutBackAtTheNextStart) {
  Child held = Child::sleeper(), helper = Child::sleeper(), ended = Child::sleeper();
  ASSERT_TRUE(held.started() && helper.started() && ended.started());
  auto run = std::make_unique<LinuxProcessControl>(options);
  ASSERT_TRUE(run->setPriority(held.pid(), os::kPriorityBelowNormal, Efficiency::On));
  ASSERT_TRUE(run->setPriority(helper.pid(), os::kPriorityIdle, Efficiency::On));
  ASSERT_TRUE(run->setPriority(ended.pid(), 0, Efficiency::On));
  ASSERT_TRUE(policyIsBatch(held.pid()) && policyIsBatch(helper.pid()));

  // On disk before anything else happens, privately, with each process's old state.
  const lx::JournalEntries record = journal();
  ASSERT_EQ(record.procs.size(), 3u);
  EXPECT_EQ(record.procs.at(held.pid()).start, startTicks(held.pid()));
  EXPECT_EQ(lx::decodeSchedState(record.procs.at(held.pid()).saved),
            (lx::SchedState{0, lx::kSchedOther, false, lx::IoPriority{}}));
  struct stat st {};
  ASSERT_EQ(::stat(journalPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The run is killed: nothing is put back by it.
  ended.end();
  run.reset();
  ASSERT_TRUE(policyIsBatch(held.pid()));

  LinuxProcessControl next(options);
  EXPECT_EQ(next.restoreAfterCrash(), 2) << "the ended process is only forgotten";
  EXPECT_EQ(seen(held.pid()), kNormal);
  EXPECT_EQ(seen(helper.pid()), kNormal);
  EXPECT_FALSE(journalExists()) << "the record is cleared once replayed";
  EXPECT_EQ(next.restoreAfterCrash(), 0);
}

TEST_F(ChangeJournal, ARestoredProcessLeavesTheRecord) {
  Child held = Child::sleeper(), other = Child::sleeper();
  LinuxProcessControl pc(options);
  auto saved = pc.getPriority(held.pid());
  ASSERT_TRUE(saved);
  ASSERT_TRUE(pc.setPriority(held.pid(), os::kPriorityBelowNormal, Efficiency::On));
  ASSERT_TRUE(pc.setPriority(other.pid(), os::kPriorityBelowNormal, Efficiency::On));
  ASSERT_EQ(journal().procs.size(), 2u);
  ASSERT_TRUE(pc.setPriority(held.pid(), *saved, Efficiency::Default));
  EXPECT_EQ(journal().procs.count(held.pid()), 0u);
  EXPECT_EQ(journal().procs.count(other.pid()), 1u);
  ASSERT_TRUE(pc.setPriority(other.pid(), *saved, Efficiency::Default));
  EXPECT_FALSE(journalExists()) << "nothing changed: no record left";
}

// A record of a process that ended, whose pid a new process took, changes nothing.
TEST_F(ChangeJournal, ARecordOfAnotherStartTimeChangesNothing) {
  Child stranger = Child::sleeper();
  ASSERT_TRUE(setSched(stranger.pid(), 7, lx::kSchedBatch, {lx::kIoClassIdle, 0}));
  const Seen own = seen(stranger.pid());
  lx::JournalEntries left;
  left.procs[stranger.pid()] =
      lx::JournalProcess{startTicks(stranger.pid()) - 1,
                         lx::encodeSchedState(lx::SchedState{0, lx::kSchedOther, false, lx::IoPriority{}}),
                         7, lx::kSchedBatch, lx::IoPriority{lx::kIoClassIdle, 0}, false, false};
  std::filesystem::create_directories(options.journalFolder);
  ::chmod(options.journalFolder.c_str(), 0700);
  linuxtest::writeText(journalPath(), lx::encodeJournal(left));
  LinuxProcessControl next(options);
  EXPECT_EQ(next.restoreAfterCrash(), 0);
  EXPECT_EQ(seen(stranger.pid()), own);
  EXPECT_FALSE(journalExists());
  // With the right start time the same record is put back: the check above could fail.
  left.procs[stranger.pid()].start = startTicks(stranger.pid());
  linuxtest::writeText(journalPath(), lx::encodeJournal(left));
  if (::geteuid() == 0 || hasCapSysNice()) {
    EXPECT_EQ(LinuxProcessControl(options).restoreAfterCrash(), 1);
    EXPECT_EQ(seen(stranger.pid()), kNormal);
  }
}

TEST_F(ChangeJournal, TheStartTimeIsCheckedAtEachChangeAndRestore) {
  Child child = Child::sleeper();
  LinuxProcessControl pc(options);
  const int64_t created = createTime(child.pid());
  ASSERT_NE(created, 0);
  EXPECT_FALSE(pc.getPriority(child.pid(), created + 1));
  EXPECT_FALSE(pc.setPriority(child.pid(), os::kPriorityBelowNormal, Efficiency::On, created + 1));
  EXPECT_EQ(seen(child.pid()), kNormal);
  EXPECT_FALSE(journalExists()) << "no change, no record";

  auto saved = pc.getPriority(child.pid(), created);
  ASSERT_TRUE(saved);
  ASSERT_TRUE(pc.setPriority(child.pid(), os::kPriorityBelowNormal, Efficiency::On, created));
  ASSERT_TRUE(policyIsBatch(child.pid()));
  EXPECT_FALSE(pc.setPriority(child.pid(), *saved, Efficiency::Default, created - 1));
  EXPECT_TRUE(policyIsBatch(child.pid())) << "a restore naming another process changes nothing";
  EXPECT_TRUE(pc.setPriority(child.pid(), *saved, Efficiency::Default, created));
  EXPECT_EQ(seen(child.pid()), kNormal);
}

// Without the record on disk the program could not undo a change after a kill: then it
// makes none.
TEST_F(ChangeJournal, NoRecordNoChange) {
  linuxtest::writeText(tmp / "not-a-folder", "");
  options.journalFolder = tmp / "not-a-folder";
  Child child = Child::sleeper();
  LinuxProcessControl pc(options);
  EXPECT_FALSE(pc.setPriority(child.pid(), os::kPriorityBelowNormal, Efficiency::On));
  EXPECT_EQ(seen(child.pid()), kNormal);
}

// What a changed process starts inherits the change; after a kill it is put back with
// its parent.
TEST_F(ChangeJournal, ProcessesStartedByAChangedOneArePutBackToo) {
  const std::string go = tmp / "go";
  Child parent("sh", {"-c", "while [ ! -e " + go + " ]; do sleep 0.02; done; sleep 1000 & wait"});
  ASSERT_TRUE(parent.started());
  auto run = std::make_unique<LinuxProcessControl>(options);
  ASSERT_TRUE(run->setPriority(parent.pid(), os::kPriorityBelowNormal, Efficiency::On));
  linuxtest::writeText(go, "");
  pid_t child = 0;
  ASSERT_TRUE(eventually([&] {
    for (const std::string& n : os::lnx::listDir("/proc")) {
      if (n.find_first_not_of("0123456789") != std::string::npos) continue;
      const std::string stat = linuxtest::readText("/proc/" + n + "/stat");
      auto close = stat.rfind(')');
      if (close == std::string::npos || stat.find("(sleep)") == std::string::npos) continue;
      if (linuxtest::readText("/proc/" + n + "/cmdline").find("1000") == std::string::npos) continue;
      std::istringstream in(stat.substr(close + 2));
      char state = 0;
      pid_t ppid = 0;
      in >> state >> ppid;
      if (ppid == parent.pid()) child = std::stoi(n);
    }
    return child > 0;
  })) << "the shell never started its child";
  ASSERT_TRUE(policyIsBatch(child)) << "the child did not inherit the change";
  run.reset();

  EXPECT_EQ(LinuxProcessControl(options).restoreAfterCrash(), 2);
  EXPECT_EQ(seen(parent.pid()), kNormal);
  EXPECT_EQ(seen(child), kNormal);
  ::kill(child, SIGKILL);
}

// The sleep whose arguments are exactly "sleep <arg>", with its parent; none yet.
std::optional<std::pair<pid_t, pid_t>> sleeper(const std::string& arg) {
  const std::string wanted = std::string("sleep") + '\0' + arg + '\0';
  for (const std::string& n : os::lnx::listDir("/proc")) {
    if (n.find_first_not_of("0123456789") != std::string::npos) continue;
    if (linuxtest::readText("/proc/" + n + "/cmdline") != wanted) continue;
    const std::string stat = linuxtest::readText("/proc/" + n + "/stat");
    auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream in(stat.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    in >> state >> ppid;
    return std::make_pair(pid_t(std::stoi(n)), ppid);
  }
  return std::nullopt;
}

// Grandchildren of a changed process: one changed during the boost is written down with
// the state from before the boost (not the one it inherited), one never changed is found
// through its parent; after a kill both are put back, and so is the child between.
TEST_F(ChangeJournal, GrandchildrenArePutBackChangedOrNot) {
  const std::string go = tmp / "go";
  // Lengths of their own, so that no other run's sleeps are taken for them.
  const std::string first = std::to_string(2'000'000 + ::getpid());
  const std::string second = std::to_string(3'000'000 + ::getpid());
  Child parent("sh", {"-c", "while [ ! -e " + go + " ]; do sleep 0.02; done; sh -c 'sleep " +
                                first + " & sleep " + second + " & wait' & wait"});
  ASSERT_TRUE(parent.started());
  auto run = std::make_unique<LinuxProcessControl>(options);
  ASSERT_TRUE(run->setPriority(parent.pid(), os::kPriorityBelowNormal, Efficiency::On));
  linuxtest::writeText(go, "");
  std::optional<std::pair<pid_t, pid_t>> changed, inherited;
  ASSERT_TRUE(eventually([&] {
    changed = sleeper(first);
    inherited = sleeper(second);
    return changed && inherited;
  })) << "the grandchildren never started";
  const pid_t middle = changed->second;
  ASSERT_EQ(inherited->second, middle);
  ASSERT_NE(middle, parent.pid()) << "a shell between parent and grandchildren";
  for (pid_t pid : {middle, changed->first, inherited->first})
    ASSERT_TRUE(policyIsBatch(pid)) << pid << " did not inherit the change";

  ASSERT_TRUE(run->setPriority(changed->first, os::kPriorityBelowNormal, Efficiency::On));
  const lx::JournalEntries written = journal();
  ASSERT_EQ(written.procs.count(changed->first), 1u);
  EXPECT_EQ(written.procs.at(changed->first).saved, written.procs.at(parent.pid()).saved)
      << "its state before the boost is its grandparent's";
  run.reset();

  EXPECT_EQ(LinuxProcessControl(options).restoreAfterCrash(), 4);
  for (pid_t pid : {parent.pid(), middle, changed->first, inherited->first})
    EXPECT_EQ(seen(pid), kNormal) << pid;
  EXPECT_FALSE(journalExists());
  ::kill(changed->first, SIGKILL);
  ::kill(inherited->first, SIGKILL);
  ::kill(middle, SIGKILL);
}

// As root: the tests above again as nobody, whose changes are only the reversible ones.
TEST(ChangeJournalRuns, AsNobody) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  if (lx::findOnPath("setpriv").empty()) GTEST_SKIP() << "setpriv (util-linux) is missing";
  linuxtest::TempFolder tmp;
  ::chmod(tmp.path().c_str(), 0755);
  const std::string exe = tmp / "unit_tests";
  std::error_code ec;
  std::filesystem::copy_file("/proc/self/exe", exe, ec);
  ASSERT_FALSE(ec) << ec.message();
  ::chmod(exe.c_str(), 0755);
  auto r = lx::LinuxPrograms().runHidden(
      "setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "--inh-caps=-all", exe,
                  "--gtest_filter=ChangeJournal.*"});
  EXPECT_TRUE(r.ok()) << r.error << "\n" << r.output;
  EXPECT_NE(r.output.find("[  PASSED  ] 7 tests."), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("SKIPPED"), std::string::npos) << r.output;
}

}  // namespace
