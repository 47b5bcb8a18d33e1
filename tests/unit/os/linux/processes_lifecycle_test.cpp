// The Linux process table while real processes come and go: exits, zombies, a pid taken
// by a new process, and a pass that runs out of descriptors.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "os/linux/desktop_entries.h"
#include "os/linux/factory.h"
#include "unit/os/linux/child_process.h"
#include "unit/os/linux/fixture_tree.h"

namespace {

using testing_linux::Child;
using testing_linux::FixtureCopy;

std::optional<os::procRaw> find(os::Processes& processes, pid_t pid, bool* read = nullptr) {
  std::vector<os::procRaw> out;
  bool ok = processes.readProcesses(out);
  if (read) *read = ok;
  for (const os::procRaw& p : out)
    if (p.PID == uint32_t(pid)) return p;
  return std::nullopt;
}

// Waits until the child has ended without collecting it: it stays a zombie.
bool waitUntilZombie(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT) == 0;
}

TEST(LinuxProcessLifecycle, ZombieIsNoLongerListed) {
  auto processes = os::lnx::makeProcesses("/", os::lnx::DesktopDirs{});
  Child child({"/bin/sleep", "3600"});
  ASSERT_GT(child.pid(), 0);
  auto seen = find(*processes, child.pid());
  ASSERT_TRUE(seen.has_value()) << "the running child is listed";
  EXPECT_EQ(seen->Name, "sleep");

  ASSERT_EQ(::kill(child.pid(), SIGKILL), 0);
  ASSERT_TRUE(waitUntilZombie(child.pid()));
  bool read = false;
  EXPECT_FALSE(find(*processes, child.pid(), &read).has_value())
      << "ended, not yet collected: no longer part of anything";
  EXPECT_TRUE(read);
}

// The state letter of /proc/PID/stat, 0 when it can't be read.
char stateOf(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  auto close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() ? 0 : text[close + 2];
}

// A process whose first thread ended while another one works shows the zombie state, yet
// it still runs: it stays listed (and so part of its application).
TEST(LinuxProcessLifecycle, ProcessWhoseFirstThreadEndedStillRunsAndIsListed) {
  auto processes = os::lnx::makeProcesses("/", os::lnx::DesktopDirs{});
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::thread([] {
      for (;;) ::pause();
    }).detach();
    ::syscall(SYS_exit, 0);  // ends only the calling thread
  }
  struct Reap {
    pid_t pid;
    ~Reap() {
      ::kill(pid, SIGKILL);
      int status = 0;
      ::waitpid(pid, &status, 0);
    }
  } reap{pid};
  char state = 0;
  for (int i = 0; i < 20000 && (state = stateOf(pid)) != 'Z'; ++i) ::usleep(500);
  ASSERT_EQ(state, 'Z') << "the first thread ended";
  auto seen = find(*processes, pid);
  EXPECT_TRUE(seen.has_value()) << "its other thread still runs";

  ::kill(pid, SIGKILL);
  ASSERT_TRUE(waitUntilZombie(pid));
  EXPECT_FALSE(find(*processes, pid).has_value()) << "ended for good";
}

TEST(LinuxProcessLifecycle, EndedProcessLeavesTheTable) {
  auto processes = os::lnx::makeProcesses("/", os::lnx::DesktopDirs{});
  Child child({"/bin/sleep", "3600"});
  ASSERT_TRUE(find(*processes, child.pid()).has_value());
  pid_t pid = child.pid();
  child.stop();
  EXPECT_FALSE(find(*processes, pid).has_value());
}

// ---- a pid given to a new process, in a PID namespace of the test's own ----

// Exits the child with a message when a check fails.
#define CHECK_OR_EXIT(cond, what)                 \
  do {                                            \
    if (!(cond)) {                                \
      std::fprintf(stderr, "failed: %s\n", what); \
      std::fflush(stderr);                        \
      ::_exit(1);                                 \
    }                                             \
  } while (0)

bool setLastPid(int pid) {
  std::ofstream f("/proc/sys/kernel/ns_last_pid");
  f << pid;
  f.flush();
  return bool(f);
}

// Runs as the first process of a new PID namespace, with its own /proc mounted in a
// temporary folder that the table is read from.
int reusedPidAsInit() {
  CHECK_OR_EXIT(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0, "mount private");
  char tmpl[] = "/tmp/quorvane-pidns-XXXXXX";
  CHECK_OR_EXIT(::mkdtemp(tmpl) != nullptr, "mkdtemp");
  std::string root = std::string(tmpl) + "/";
  CHECK_OR_EXIT(::mkdir((root + "proc").c_str(), 0700) == 0, "mkdir proc");
  CHECK_OR_EXIT(::mount("proc", (root + "proc").c_str(), "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                        nullptr) == 0,
                "mount proc");
  int result = 0;
  {
    auto processes = os::lnx::makeProcesses(root, os::lnx::DesktopDirs{});
    CHECK_OR_EXIT(setLastPid(99), "ns_last_pid");
    Child first({"/bin/sleep", "3600"});
    CHECK_OR_EXIT(first.pid() == 100, "first child takes pid 100");
    auto before = find(*processes, 100);
    CHECK_OR_EXIT(before && before->Name == "sleep", "first child listed as sleep");
    CHECK_OR_EXIT(find(*processes, 100)->Name == "sleep", "and again from the kept files");
    first.stop();
    CHECK_OR_EXIT(!find(*processes, 100), "ended child left the table");

    CHECK_OR_EXIT(setLastPid(99), "ns_last_pid again");
    Child second({"/usr/bin/tail", "-f", "/dev/null"});
    CHECK_OR_EXIT(second.pid() == 100, "second child takes pid 100 again");
    auto after = find(*processes, 100);
    CHECK_OR_EXIT(after && after->Name == "tail", "the new process under the pid is listed as tail");

    // Ended and replaced between two passes, with no pass in between.
    second.stop();
    CHECK_OR_EXIT(setLastPid(99), "ns_last_pid a third time");
    Child third({"/bin/sleep", "3601"});
    CHECK_OR_EXIT(third.pid() == 100, "third child takes pid 100");
    auto last = find(*processes, 100);
    CHECK_OR_EXIT(last && last->Name == "sleep", "replaced between passes: read as the new one");
  }
  ::umount2((root + "proc").c_str(), MNT_DETACH);
  ::rmdir((root + "proc").c_str());
  ::rmdir(tmpl);
  return result;
}

void reusedPidInNamespace() {
  if (::unshare(CLONE_NEWPID | CLONE_NEWNS) != 0) {
    std::perror("unshare");
    ::_exit(2);
  }
  pid_t init = ::fork();
  if (init == 0) ::_exit(reusedPidAsInit());
  int status = 0;
  ::waitpid(init, &status, 0);
  ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 3);
}

TEST(LinuxProcessLifecycle, PidTakenByANewProcessIsReadAsTheNewOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(reusedPidInNamespace(), ::testing::ExitedWithCode(0), "");
}

// ---- out of descriptors ----

// Lowers the soft descriptor limit so that no further file opens, and puts it back.
class NoFreeDescriptors {
 public:
  NoFreeDescriptors() {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    int lowestFree = ::dup(0);
    ::close(lowestFree);
    rlimit tight = saved_;
    tight.rlim_cur = rlim_t(lowestFree);
    ok_ = lowestFree > 0 && ::setrlimit(RLIMIT_NOFILE, &tight) == 0;
  }
  ~NoFreeDescriptors() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  bool ok() const { return ok_; }

 private:
  rlimit saved_{};
  bool ok_ = false;
};

TEST(LinuxProcessLifecycle, FilesThatCannotBeOpenedAreNotAnEndedProcess) {
  FixtureCopy tree("machine");
  auto processes = os::lnx::makeProcesses(tree.root(), os::lnx::DesktopDirs{});
  std::vector<os::procRaw> out;
  ASSERT_TRUE(processes->readProcesses(out));
  ASSERT_EQ(out.size(), 5u);

  // A process appears while no descriptor is free: it can't be read, which leaves the
  // pass unfinished rather than a table that lacks it.
  std::filesystem::copy(tree.root() + "proc/1200", tree.root() + "proc/1250",
                        std::filesystem::copy_options::recursive |
                            std::filesystem::copy_options::copy_symlinks);
  tree.write("proc/1250/stat",
             "1250 (Web Content) S 1 1 1 0 -1 4194560 100 0 0 0 10 10 0 0 20 0 25 0 50001 "
             "1000000 500 18446744073709551615\n");
  {
    NoFreeDescriptors starved;
    ASSERT_TRUE(starved.ok());
    std::vector<os::procRaw> starvedOut;
    EXPECT_FALSE(processes->readProcesses(starvedOut));
  }
  ASSERT_TRUE(processes->readProcesses(out));
  EXPECT_EQ(out.size(), 6u) << "with descriptors back, every process is there";
  EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](auto& p) { return p.PID == 1250; }));
}

}  // namespace
