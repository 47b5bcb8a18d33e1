// One copy per session: the named mutex and the control window, within this process
// and across processes (child copies of this test program).
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>

#include "os/windows/control_window.h"
#include "os/windows/factory.h"
#include "os/windows/instance.h"
#include "os/windows/run_hidden.h"
#include "os/windows/system_queries.h"
#include "os/windows/text.h"
#include "support.h"
#include "util/strings.h"

namespace {

using wintest::runSelf;
using wintest::waitFor;

std::string childTryLock() { return runSelf({"--child-try-lock"}).output; }

TEST(SingleInstance, OnlyOneHolderAtATime) {
  auto first = os::win::makeInstance();
  auto second = os::win::makeInstance();
  ASSERT_TRUE(first->tryLock());
  EXPECT_TRUE(first->tryLock()) << "the holder keeps holding";
  EXPECT_FALSE(second->tryLock());
  EXPECT_EQ(childTryLock(), "busy");

  first.reset();  // gives the mutex back
  EXPECT_TRUE(second->tryLock());
  EXPECT_EQ(childTryLock(), "busy");
  second.reset();
  EXPECT_EQ(childTryLock(), "locked");
}

// Two sessions of one user share the settings: whatever mutex each sees, only one copy
// holds the settings folder; a copy that is killed lets the next one in.
TEST(SingleInstance, OneHolderPerSettingsFolderWhateverTheSession) {
  wintest::TempDir shared, other;
  auto options = [](const std::string& folder, const wchar_t* mutex) {
    os::win::InstanceOptions o;
    o.settingsFolder = folder;
    o.mutexName = mutex;
    return o;
  };
  auto tryIn = [](const std::string& folder, const char* mutex) {
    return runSelf({"--child-try-lock-in", folder, mutex}).output;
  };
  auto first = os::win::makeInstance(options(shared.path(), L"Local\\QuorvaneTestA"));
  auto second = os::win::makeInstance(options(shared.path(), L"Local\\QuorvaneTestB"));
  ASSERT_TRUE(first->tryLock());
  EXPECT_TRUE(wintest::fileExists(shared.path() + "\\" + os::win::kSettingsLockFile));
  EXPECT_FALSE(second->tryLock()) << "another mutex, the same settings";
  EXPECT_EQ(tryIn(shared.path(), "Local\\QuorvaneTestC"), "busy");
  EXPECT_EQ(tryIn(other.path(), "Local\\QuorvaneTestB"), "locked")
      << "the other mutex is free: the settings folder is what holds it back";
  first.reset();
  EXPECT_TRUE(second->tryLock());
  second.reset();

  wintest::Child holder = wintest::startSelf(L"--child-hold-lock \"" + os::win::u16(shared.path()) +
                                             L"\" Local\\QuorvaneTestD");
  ASSERT_TRUE(holder.process);
  ASSERT_TRUE(waitFor([&] { return wintest::fileExists(shared.path() + "\\held"); }))
      << "the holding copy exited with " << wintest::waitExit(holder.process.get(), 0);
  EXPECT_EQ(tryIn(shared.path(), "Local\\QuorvaneTestE"), "busy");
  ASSERT_TRUE(TerminateProcess(holder.process.get(), 9));
  ASSERT_EQ(wintest::waitExit(holder.process.get()), 9u);
  EXPECT_EQ(tryIn(shared.path(), "Local\\QuorvaneTestE"), "locked") << "a killed holder lets go";
}

struct Counts {
  std::atomic<int> show{0}, endSession{0}, quit{0};
};

os::ControlHandlers countingHandlers(Counts& c) {
  os::ControlHandlers h;
  h.show = [&c] { ++c.show; };
  h.endSession = [&c] { ++c.endSession; };
  h.quit = [&c] { ++c.quit; };
  return h;
}

TEST(ControlWindow, AnotherCopyFindsAndSignalsUs) {
  Counts counts;
  auto instance = os::win::makeInstance();
  ASSERT_FALSE(instance->findRunningCopy()) << "a control window is left over from elsewhere";
  ASSERT_TRUE(instance->serveControl(countingHandlers(counts)));
  EXPECT_FALSE(instance->serveControl(countingHandlers(counts))) << "only one window per instance";

  auto copy = instance->findRunningCopy();
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->pid, GetCurrentProcessId());
  EXPECT_TRUE(util::iequals(copy->path, os::win::exePath())) << copy->path;

  EXPECT_TRUE(instance->sendShow());
  EXPECT_TRUE(waitFor([&] { return counts.show == 1; }));
  EXPECT_TRUE(instance->sendEndSession());
  EXPECT_TRUE(waitFor([&] { return counts.endSession == 1; }));

  // WM_ENDSESSION with wParam 0 says the session goes on: no handler. Posted messages
  // arrive in order, so once the later "show" is seen the earlier one was handled.
  HWND w = FindWindowW(os::win::kControlWindowClass, nullptr);
  ASSERT_TRUE(w);
  PostMessageW(w, WM_ENDSESSION, 0, 0);
  instance->sendShow();
  EXPECT_TRUE(waitFor([&] { return counts.show == 2; }));
  EXPECT_EQ(counts.endSession, 1);

  // "taskkill" without /F asks by WM_CLOSE; the window must survive the request.
  PostMessageW(w, WM_CLOSE, 0, 0);
  EXPECT_TRUE(waitFor([&] { return counts.quit == 1; }));
  EXPECT_EQ(FindWindowW(os::win::kControlWindowClass, nullptr), w);

  // From another process, as a second copy of the program does.
  EXPECT_EQ(runSelf({"--child-send-show"}).output, "sent");
  EXPECT_TRUE(waitFor([&] { return counts.show == 3; }));

  instance.reset();
  EXPECT_EQ(FindWindowW(os::win::kControlWindowClass, nullptr), nullptr);
  auto other = os::win::makeInstance();
  EXPECT_FALSE(other->findRunningCopy());
  EXPECT_FALSE(other->sendShow());
  EXPECT_FALSE(other->sendEndSession());
  EXPECT_EQ(runSelf({"--child-send-show"}).output, "none");
}

TEST(ControlWindow, RequestsBeforeAnyoneAnswersWaitForTheFirstWhoDoes) {
  auto window = os::win::ControlWindow::shared();
  ASSERT_TRUE(window);
  // A tray that only listens for Explorer's restart answers neither request.
  std::atomic<int> restarts{0};
  os::win::TrayHooks onlyRestart;
  onlyRestart.taskbarCreated = [&] { ++restarts; };
  window->setTrayHooks(onlyRestart);

  PostMessageW(window->hwnd(), os::win::kShowMessage, 0, 0);
  PostMessageW(window->hwnd(), WM_ENDSESSION, 1, 0);
  // Posted messages arrive in order: once this one is seen, both requests were handled.
  PostMessageW(window->hwnd(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  ASSERT_TRUE(waitFor([&] { return restarts == 1; }));

  Counts counts;
  window->setControlHandlers(countingHandlers(counts));
  EXPECT_TRUE(waitFor([&] { return counts.show == 1 && counts.endSession == 1; }));
  // Delivered once, not again when someone else starts listening.
  window->setTrayHooks(onlyRestart);
  PostMessageW(window->hwnd(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  ASSERT_TRUE(waitFor([&] { return restarts == 2; }));
  EXPECT_EQ(counts.show, 1);
  EXPECT_EQ(counts.endSession, 1);
  window->setControlHandlers({});
  window->setTrayHooks({});
}

TEST(ControlWindow, TakingOverAnotherProcess) {
  wintest::TempDir dir;
  const std::string marker = dir.path() + "\\ended";
  wintest::Child child = wintest::startSelf(os::win::u16("--child-serve \"" + marker + "\""));
  ASSERT_TRUE(child.process);

  auto instance = os::win::makeInstance();
  std::optional<os::RunningCopy> copy;
  ASSERT_TRUE(
      waitFor([&] { return (copy = instance->findRunningCopy()) && copy->pid == child.pid; }));
  EXPECT_TRUE(util::iequals(copy->path, os::win::exePath())) << copy->path;

  EXPECT_TRUE(instance->sendEndSession());
  EXPECT_TRUE(waitFor([&] { return wintest::fileExists(marker); }));
  EXPECT_TRUE(instance->sendShow());
  EXPECT_TRUE(waitFor([&] { return wintest::fileExists(marker + ".show"); }));

  EXPECT_TRUE(instance->terminate(child.pid));
  EXPECT_EQ(wintest::waitExit(child.process.get()), 0u);
  EXPECT_TRUE(waitFor([&] { return !instance->findRunningCopy(); }));
}

TEST(ControlWindow, TerminatingAMissingProcessFails) {
  auto instance = os::win::makeInstance();
  // Process ids are multiples of 4; this one is never handed out.
  EXPECT_FALSE(instance->terminate(0xFFFFFFF1u));
}

}  // namespace
