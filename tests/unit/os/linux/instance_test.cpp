/*
 * Exercises the single-instance support against real folders, Unix sockets and child processes. It
 * covers the lock that lets one copy run, the control socket other copies use to reach it, the
 * published address file, the refusal of unsafe folders, and the ending of other processes. Each
 * test builds its LinuxInstance objects through optionsFor, so a lock holder and a second copy
 * given the same folder meet on the same files. The quit-signal test reruns this executable with
 * an environment variable set; kIsQuitChild then blocks the quit signals during static
 * initialization, before any test runs.
 */
#include "os/linux/instance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "linux_test_support.h"
#include "os/linux/child_process.h"
#include "util/strings.h"

namespace {

using os::lnx::InstanceOptions;
using os::lnx::LinuxInstance;

// The quit-signal test runs this same executable as a child. In that child the quit
// signals are blocked before main starts, as makePlatform does in the program.
constexpr const char* kQuitChildEnv = "QUORVANE_TEST_QUIT_CHILD_FOLDER";
// This runs during static initialization, so the child has its signals blocked before gtest
// starts. In an ordinary run the variable is unset and nothing changes.
const bool kIsQuitChild = [] {
  if (!std::getenv(kQuitChildEnv)) return false;
  os::lnx::blockQuitSignals();
  return true;
}();

InstanceOptions optionsFor(const std::string& folder) {
  InstanceOptions o;
  o.folder = folder;
  // Deriving the settings folder from folder means tests that share folder also share the settings
  // lock.
  o.settingsFolder = folder + "-settings";
  o.termGrace = std::chrono::milliseconds(300);
  return o;
}

class InstanceTest : public ::testing::Test {
 protected:
  linuxtest::TempFolder tmp;
  // folder does not exist yet, so tryLock has to create it with mode 0700.
  std::string folder = tmp / "quorvane";
};

TEST_F(InstanceTest, OnlyOneHolderOfTheLock) {
  auto first = std::make_unique<LinuxInstance>(optionsFor(folder));
  LinuxInstance second(optionsFor(folder));
  ASSERT_TRUE(first->tryLock());
  // Asking again while already holding the lock still reports true.
  EXPECT_TRUE(first->tryLock()) << "asking again while holding it";
  EXPECT_FALSE(second.tryLock());
  // The lock file records the holder's pid followed by a newline.
  EXPECT_EQ(linuxtest::readText(folder + "/instance.lock"), std::to_string(::getpid()) + "\n");
  EXPECT_EQ(linuxtest::modeOf(folder), 0700u);
  EXPECT_EQ(linuxtest::modeOf(folder + "/instance.lock"), 0600u);
  // Destroying the holder releases the lock, so the second copy takes it without any unlock call.
  first.reset();
  EXPECT_TRUE(second.tryLock()) << "the lock goes with its holder";
}

TEST_F(InstanceTest, CopiesWithDifferentRuntimeFoldersShareTheSettingsLock) {
  // One copy started with XDG_RUNTIME_DIR, one without: two runtime folders, one settings file.
  const std::string settings = tmp / "config/Quorvane";
  InstanceOptions a = optionsFor(tmp / "run-a"), b = optionsFor(tmp / "run-b");
  // The runtime folders differ but the settings folder is shared, so only the settings lock can
  // make the second copy refuse.
  a.settingsFolder = b.settingsFolder = settings;
  auto first = std::make_unique<LinuxInstance>(a);
  LinuxInstance second(b);
  ASSERT_TRUE(first->tryLock());
  EXPECT_TRUE(linuxtest::exists(settings + "/instance.lock")) << "made with its folder";
  EXPECT_FALSE(second.tryLock());
  first.reset();
  EXPECT_TRUE(second.tryLock()) << "the settings lock goes with its holder";
  // third has run-a and run-a-settings, neither of which second holds, so its lock succeeds.
  LinuxInstance third(optionsFor(tmp / "run-a"));  // another settings folder: no conflict
  EXPECT_TRUE(third.tryLock());
}

TEST_F(InstanceTest, ForwardingPagesGoAtQuitAndStaleOnesAtStart) {
  std::filesystem::create_directories(folder);
  ::chmod(folder.c_str(), 0700);
  // The stale name has the shape page-, sixteen hex digits, .html. The two other names don't have
  // that shape and must survive both the cleanup at start and withdrawAddress.
  const std::string stale = folder + "/page-0123456789abcdef.html";
  const std::string others[] = {folder + "/page-notours.html", folder + "/notes.txt"};
  for (const auto& f : {stale, others[0], others[1]}) linuxtest::writeText(f, "x");
  LinuxInstance running(optionsFor(folder));
  ASSERT_TRUE(linuxtest::exists(stale));
  // Stale pages survive construction and are cleared when the lock is taken.
  ASSERT_TRUE(running.tryLock());
  EXPECT_FALSE(linuxtest::exists(stale)) << "left by an earlier run: it holds that run's token";
  for (const auto& f : others) EXPECT_TRUE(linuxtest::exists(f)) << f;

  const std::string page = folder + "/page-fedcba9876543210.html";
  linuxtest::writeText(page, "x");
  running.withdrawAddress();
  EXPECT_FALSE(linuxtest::exists(page));
  for (const auto& f : others) EXPECT_TRUE(linuxtest::exists(f)) << f;
}

TEST_F(InstanceTest, ControlChannelReachesTheHandlersBeforeAnswering) {
  LinuxInstance running(optionsFor(folder));
  std::atomic<int> shows{0}, ends{0};
  // Without the lock serveControl refuses, so a copy that doesn't hold the lock can't take over
  // the socket.
  EXPECT_FALSE(running.serveControl({})) << "serving needs the lock";
  ASSERT_TRUE(running.tryLock());
  // The handler set is given as show, end-session and quit callbacks; quit is left null here.
  ASSERT_TRUE(running.serveControl({[&] { ++shows; }, [&] { ++ends; }, nullptr}));
  EXPECT_FALSE(running.serveControl({})) << "only one channel";
  EXPECT_EQ(linuxtest::modeOf(folder + "/control.sock"), 0600u);

  LinuxInstance other(optionsFor(folder));
  EXPECT_TRUE(other.sendShow());
  // sendShow returns only after the reply, and the reply follows the handler, so the counter can
  // be checked at once with no waiting.
  EXPECT_EQ(shows.load(), 1) << "the reply comes after the handler ran";
  EXPECT_TRUE(other.sendEndSession());
  EXPECT_EQ(ends.load(), 1);
  EXPECT_TRUE(other.sendShow());
  EXPECT_EQ(shows.load(), 2);
}

TEST_F(InstanceTest, UnknownLinesAreNotHandled) {
  LinuxInstance running(optionsFor(folder));
  std::atomic<int> calls{0};
  ASSERT_TRUE(running.tryLock());
  ASSERT_TRUE(running.serveControl({[&] { ++calls; }, [&] { ++calls; }, nullptr}));
  // Each of these lines, including the uppercase one, one with extra words and an empty line, must
  // be answered "unknown" without calling any handler.
  for (const char* line : {"SHOW\n", "show please\n", "\n", "quit\n"}) {
    // A raw Unix stream socket is used so that arbitrary lines can be sent to control.sock.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string path = folder + "/control.sock";
    std::strcpy(addr.sun_path, path.c_str());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::write(fd, line, std::strlen(line)), ssize_t(std::strlen(line)));
    char reply[32] = {};
    // Reading at most 31 bytes keeps the buffer's last byte zero. A failed or empty read gives n ≤
    // 0, which becomes an empty string.
    ssize_t n = ::read(fd, reply, sizeof reply - 1);
    ::close(fd);
    EXPECT_EQ(std::string(reply, n > 0 ? size_t(n) : 0), "unknown\n") << line;
  }
  EXPECT_EQ(calls.load(), 0);
  // After rejecting the bad lines, the channel still answers a valid show.
  EXPECT_TRUE(LinuxInstance(optionsFor(folder)).sendShow()) << "still serving";
}

TEST_F(InstanceTest, NothingToReachWithoutARunningCopy) {
  LinuxInstance alone(optionsFor(folder));
  // With nothing in the folder, finding a copy and sending fail instead of waiting.
  EXPECT_FALSE(alone.findRunningCopy());
  EXPECT_FALSE(alone.sendShow());
  EXPECT_FALSE(alone.sendEndSession());

  // A socket file left by a copy that crashed answers nobody, and the next holder of
  // the lock replaces it.
  {
    LinuxInstance crashed(optionsFor(folder));
    ASSERT_TRUE(crashed.tryLock());
    ASSERT_TRUE(crashed.serveControl({}));
  }
  // Overwriting control.sock with a regular file leaves what a crashed copy might leave behind.
  linuxtest::writeText(folder + "/control.sock", "stale");
  EXPECT_FALSE(alone.findRunningCopy());
  // The new lock holder can serve again over the stale file, and a further copy then finds it.
  ASSERT_TRUE(alone.tryLock());
  EXPECT_TRUE(alone.serveControl({}));
  EXPECT_TRUE(LinuxInstance(optionsFor(folder)).findRunningCopy());
}

TEST_F(InstanceTest, FindsTheRunningCopysPidAndExecutable) {
  LinuxInstance running(optionsFor(folder));
  ASSERT_TRUE(running.tryLock());
  ASSERT_TRUE(running.serveControl({}));
  auto copy = LinuxInstance(optionsFor(folder)).findRunningCopy();
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->pid, uint32_t(::getpid()));
  // The path is compared in canonical form, as /proc/self/exe resolves it, so symlinks in the path
  // can't cause a mismatch.
  EXPECT_EQ(copy->path, std::filesystem::canonical("/proc/self/exe").string());
}

TEST_F(InstanceTest, PublishedAddressIsPrivateAndWithdrawn) {
  LinuxInstance running(optionsFor(folder));
  ASSERT_TRUE(running.tryLock());
  ASSERT_TRUE(running.serveControl({}));
  const std::string url = "http://127.0.0.1:47811/?t=0123456789abcdef0123456789abcdef";
  running.publishAddress(url);
  // The address is stored with a trailing newline in a file only the owner can read, inside a
  // folder only the owner can enter.
  EXPECT_EQ(linuxtest::readText(folder + "/url"), url + "\n");
  EXPECT_EQ(linuxtest::modeOf(folder + "/url"), 0600u);
  EXPECT_EQ(linuxtest::modeOf(folder), 0700u);
  EXPECT_FALSE(linuxtest::exists(folder + "/url.tmp"));

  // Publishing again replaces the whole file rather than adding to it.
  running.publishAddress(url + "x");
  EXPECT_EQ(linuxtest::readText(folder + "/url"), url + "x\n") << "replaced, not appended";

  // withdrawAddress removes both the address file and the control socket, after which no running
  // copy is found.
  running.withdrawAddress();
  EXPECT_FALSE(linuxtest::exists(folder + "/url"));
  EXPECT_FALSE(linuxtest::exists(folder + "/control.sock"));
  EXPECT_FALSE(LinuxInstance(optionsFor(folder)).findRunningCopy());
}

TEST_F(InstanceTest, ExistingPrivateFolderIsTightenedTo0700) {
  std::filesystem::create_directory(folder);
  ::chmod(folder.c_str(), 0750);
  LinuxInstance i(optionsFor(folder));
  // An existing folder of ours with mode 0750 is tightened to 0700 rather than refused.
  EXPECT_TRUE(i.tryLock());
  EXPECT_EQ(linuxtest::modeOf(folder), 0700u);
}

// Each case makes the folder unsafe in its own way. The instance must refuse the lock and publish
// nothing, either in the folder or, for the symlink case, in the link's target.
TEST_F(InstanceTest, UnsafeFoldersAreRefused) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
    bool needsRoot;
  };
  const Case cases[] = {
      {"world-writable",
       [](const std::string& f) {
         std::filesystem::create_directory(f);
         ::chmod(f.c_str(), 0777);
       },
       false},
      {"group-writable",
       [](const std::string& f) {
         std::filesystem::create_directory(f);
         ::chmod(f.c_str(), 0770);
       },
       false},
      {"sticky and world-writable",
       [](const std::string& f) {
         std::filesystem::create_directory(f);
         ::chmod(f.c_str(), 01777);
       },
       false},
      {"symlink to a private folder",
       [&](const std::string& f) {
         std::filesystem::create_directory(f + "-target");
         ::chmod((f + "-target").c_str(), 0700);
         // The target is private and ours, so only the link itself makes the folder unsafe.
         std::filesystem::create_directory_symlink(f + "-target", f);
       },
       false},
      {"a file", [](const std::string& f) { linuxtest::writeText(f, "x"); }, false},
      {"owned by someone else",
       [](const std::string& f) {
         std::filesystem::create_directory(f);
         ::chmod(f.c_str(), 0700);
         // Only root can change a folder's owner, which is why this case needs root.
         if (::chown(f.c_str(), 65534, 65534) != 0) FAIL() << "chown";
       },
       true},
  };
  int n = 0;
  for (const auto& c : cases) {
    if (c.needsRoot && ::geteuid() != 0) continue;  // only root can give a folder away
    // n counts only the cases that run, so each one gets a fresh folder: case0, case1 and so on.
    std::string f = tmp / ("case" + std::to_string(n++));
    c.make(f);
    LinuxInstance i(optionsFor(f));
    EXPECT_FALSE(i.tryLock()) << c.what;
    // publishAddress returns nothing, so the checks that follow look for files it must not have
    // made.
    i.publishAddress("http://127.0.0.1:1/?t=secret");
    EXPECT_FALSE(linuxtest::exists(f + "/url")) << c.what;
    EXPECT_FALSE(linuxtest::exists(f + "-target/url")) << c.what;
    EXPECT_FALSE(linuxtest::exists(f + "/instance.lock")) << c.what;
  }
}

TEST(RuntimeFolder, ComesFromXdgRuntimeDirWhenItIsOursAndAbsolute) {
  linuxtest::TempFolder tmp;
  // The current value is saved so it can be put back at the end.
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  std::string savedText = saved ? saved : "";
  const std::string fallback = "/tmp/quorvane-" + std::to_string(::geteuid());

  ::setenv("XDG_RUNTIME_DIR", (tmp.path() + "/").c_str(), 1);
  // A trailing slash on the variable still gives tmp/quorvane.
  EXPECT_EQ(os::lnx::defaultRuntimeFolder(), tmp / "quorvane");
  EXPECT_EQ(LinuxInstance().folder(), tmp / "quorvane");
  ::setenv("XDG_RUNTIME_DIR", "relative/run", 1);
  // A relative value is ignored in favour of /tmp/quorvane- plus the effective uid; a missing
  // folder, one owned by another user and an unset variable fall back the same way.
  EXPECT_EQ(os::lnx::defaultRuntimeFolder(), fallback);
  ::setenv("XDG_RUNTIME_DIR", (tmp / "missing").c_str(), 1);
  EXPECT_EQ(os::lnx::defaultRuntimeFolder(), fallback);
  if (::geteuid() == 0) {
    std::filesystem::create_directory(tmp / "theirs");
    ASSERT_EQ(::chown((tmp / "theirs").c_str(), 65534, 65534), 0);
    ::setenv("XDG_RUNTIME_DIR", (tmp / "theirs").c_str(), 1);
    EXPECT_EQ(os::lnx::defaultRuntimeFolder(), fallback);
  }
  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(os::lnx::defaultRuntimeFolder(), fallback);

  if (saved) ::setenv("XDG_RUNTIME_DIR", savedText.c_str(), 1);
}

// ---- ending other processes ---------------------------------------------------------

// Starts sh running script; returns once it printed its first line.
pid_t startShell(const std::string& script) {
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) return -1;
  // The child is handed the copy w. The parent closes both write ends afterwards, so the read
  // below ends at end-of-file if the child exits without printing.
  int w = ::fcntl(p[1], F_DUPFD_CLOEXEC, 3);
  auto child = os::lnx::startChild("sh", {"-c", script}, w);
  ::close(w);
  ::close(p[1]);
  char c;
  // Waiting for the first newline means the script has already set its trap when the signal comes.
  while (::read(p[0], &c, 1) == 1 && c != '\n') {
  }
  ::close(p[0]);
  return child.pid;
}

TEST(Terminate, EndsAProcessThatIgnoresSigterm) {
  pid_t pid = startShell("trap '' TERM; echo ready; exec sleep 60");
  ASSERT_GT(pid, 0);
  LinuxInstance i(optionsFor("/nonexistent/quorvane"));
  // The shell ignores SIGTERM, so only the later SIGKILL can end it, and the wait status shows
  // that.
  EXPECT_TRUE(i.terminate(uint32_t(pid)));
  auto status = os::lnx::reapChild(pid);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL);
}

TEST(Terminate, AskedNicelyFirst) {
  pid_t pid = startShell("echo ready; exec sleep 60");
  ASSERT_GT(pid, 0);
  LinuxInstance i(optionsFor("/nonexistent/quorvane"));
  EXPECT_TRUE(i.terminate(uint32_t(pid)));
  auto status = os::lnx::reapChild(pid);
  ASSERT_TRUE(status);
  // A process that heeds SIGTERM ends by it, showing SIGKILL was never sent.
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM);
}

TEST(Terminate, RefusesPidsThatWouldHitGroupsOrItself) {
  LinuxInstance i(optionsFor("/nonexistent/quorvane"));
  // kill with pid 0 would signal the caller's whole process group.
  EXPECT_FALSE(i.terminate(0));
  EXPECT_FALSE(i.terminate(uint32_t(::getpid())));
  EXPECT_FALSE(i.terminate(0xFFFFFFFFu)) << "-1 as a pid_t would signal every process";
  // 0x80000000 is negative as a pid_t, and kill takes a negative pid as a process group.
  EXPECT_FALSE(i.terminate(0x80000000u));
  // A pid that no process has (beyond the kernel's largest).
  EXPECT_FALSE(i.terminate(0x3FFFFFFFu));
}

// ---- quit signals -------------------------------------------------------------------

// Runs only as the child of QuitSignals.ReachTheQuitHandler.
TEST(QuitSignalChild, ServeAndWait) {
  if (!kIsQuitChild) GTEST_SKIP() << "runs only as a child of QuitSignals";
  LinuxInstance i(optionsFor(std::getenv(kQuitChildEnv)));
  // Exit codes 3 and 4 name the setup step that failed. 42 comes only from the quit handler, and
  // the parent checks for it.
  if (!i.tryLock()) ::_exit(3);
  if (!i.serveControl({nullptr, nullptr, [] { ::_exit(42); }})) ::_exit(4);
  // The child leaves only through the quit handler's _exit or a kill.
  for (;;) ::pause();
}

TEST(QuitSignals, ReachTheQuitHandler) {
  if (kIsQuitChild) GTEST_SKIP();
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    linuxtest::TempFolder tmp;
    std::string folder = tmp / "quorvane";
    ::setenv(kQuitChildEnv, folder.c_str(), 1);
    // The filter makes the child run only QuitSignalChild.ServeAndWait.
    auto child = os::lnx::startChild(std::filesystem::canonical("/proc/self/exe").string(),
                                     {"--gtest_filter=QuitSignalChild.*"});
    ::unsetenv(kQuitChildEnv);
    ASSERT_TRUE(child.started());
    LinuxInstance probe(optionsFor(folder));
    // Polling until the copy found is the child itself proves its channel is up before any signal
    // is sent.
    bool up = linuxtest::waitFor([&] {
      auto copy = probe.findRunningCopy();
      return copy && copy->pid == uint32_t(child.pid);
    });
    // The child is killed before the fatal assert, so no process outlives the test.
    if (!up) ::kill(child.pid, SIGKILL);
    ASSERT_TRUE(up) << "the child never served its channel";
    ASSERT_EQ(::kill(child.pid, sig), 0);
    // If the child hasn't exited within 20 seconds, it is killed and reaped so nothing lingers.
    auto status = os::lnx::reapChildWithin(child.pid, std::chrono::seconds(20));
    if (!status) {
      ::kill(child.pid, SIGKILL);
      os::lnx::reapChild(child.pid);
    }
    ASSERT_TRUE(status) << sig;
    // Exit status 42 can only come from the quit handler, so it proves the signal reached the
    // handler instead of ending the process.
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 42)
        << "signal " << sig << " gave " << os::lnx::describeExit(*status);
  }
}

}  // namespace
