// The watch over the system's start-up on Windows' own calls: the uptime from
// GetTickCount64, a real child process calmed through the Booster's process controls and
// given back. test_restart_watch_wine.py runs this in a time namespace where the system
// started QUORVANE_BOOT_SECONDS ago (its own Wine prefix, so its wineserver runs there too);
// in the ordinary run of the tests the machine started long ago and no watch starts.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <memory>

#include "boost/booster.h"
#include "boost/name_tables.h"
#include "boost/process_family.h"
#include "boost/startup_calming.h"
#include "fakes/fake_power.h"
#include "learn/restart_watch.h"
#include "monitor/process_monitor.h"
#include "monitor/uptime.h"
#include "os/windows/factory.h"
#include "settings/settings_store.h"
#include "unit/app/settings_samples.h"

namespace {

using namespace std::chrono_literals;

class RestartWatchWine : public ::testing::Test {
 protected:
  void SetUp() override {
    app::useSettingsStore(&store);
    app::withSettings([](app::Settings& s) {
      s.StartupApps.emplace();
      (*s.StartupApps)["windows_tests.exe"] = app::StartupApp{"windows_tests.exe", 2, 120};
    });
  }
  void TearDown() override {
    if (child.hProcess) {
      ::TerminateProcess(child.hProcess, 0);
      ::WaitForSingleObject(child.hProcess, 10000);
      ::CloseHandle(child.hThread);
      ::CloseHandle(child.hProcess);
    }
    app::useSettingsStore(nullptr);
  }
  // A copy of this program that waits, as a start-up app of the user's session.
  void startChild() {
    wchar_t self[MAX_PATH];
    ASSERT_GT(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    std::wstring command = L"\"" + std::wstring(self) + L"\" --child-sleep 300000";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    ASSERT_TRUE(::CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                                 nullptr, nullptr, &si, &child));
  }
  DWORD childClass() { return ::GetPriorityClass(child.hProcess); }

  settings_samples::TempFolder folder;
  app::SettingsStore store{folder.str()};
  PROCESS_INFORMATION child{};
};

TEST_F(RestartWatchWine, CalmsAStartupAppUntilTheEnd) {
  auto counters = os::win::makeCounters(nullptr);
  const util::Millis uptime = monitor::uptime(*counters);
  const char* boot = std::getenv("QUORVANE_BOOT_SECONDS");

  auto control = os::win::makeProcessControl();
  fakes::FakePower power;
  const boosting::NameTables& names = boosting::windowsNameTables();
  boosting::Booster booster(*control, power, names);
  util::Clock& clock = util::systemClock();
  learn::RestartWatch watch(learn::RestartWatchSetup{
      clock, std::make_shared<boosting::BoosterCalming>(booster),
      learn::StartupNames{names.processAliases, names.protectedProcesses, names.helperNames},
      {}, boosting::joinNames});
  if (boot == nullptr) {
    // The ordinary run: a watch only on a machine that started moments ago.
    EXPECT_EQ(watch.start(uptime), uptime <= learn::kWatchMaxUptime);
    return;
  }
  const util::Millis expected(int64_t(std::atoi(boot)) * 1000);
  ASSERT_LT(std::chrono::abs(uptime - expected), 60s) << "GetTickCount64 reads " << uptime.count();
  ASSERT_TRUE(watch.start(uptime));
  startChild();
  ASSERT_EQ(childClass(), DWORD(NORMAL_PRIORITY_CLASS));

  auto processes = os::win::makeProcesses();
  monitor::ProcessMonitor table(*processes, clock, 1);
  const uint32_t own = ::GetCurrentProcessId();
  auto step = [&] {
    table.update({});
    const std::vector<monitor::Proc> procs = table.snapshot();
    learn::RestartTick t{procs};
    t.systemCPU = 100;  // never calm: the watch ends 12 minutes after the start
    t.ownPID = own;
    for (const auto& p : procs)
      if (p.PID == own) t.session = p.Session;
    watch.update(t);
  };
  step();
  EXPECT_EQ(childClass(), DWORD(BELOW_NORMAL_PRIORITY_CLASS));
  EXPECT_EQ(watch.view().calmingNow, std::vector<std::string>{"windows_tests"});

  if (expected < learn::kWatchLimit - 120s) {
    // Quitting gives it back.
    watch.giveBack();
  } else {
    // Steps a second apart until the watch ends (within 2 minutes of the start).
    for (int i = 0; i < 240 && watch.running(); ++i) {
      clock.sleep(1s);
      step();
      if (watch.running()) {
        ASSERT_EQ(childClass(), DWORD(BELOW_NORMAL_PRIORITY_CLASS));
      }
    }
    EXPECT_FALSE(watch.running());
    const app::Settings s = app::getSettings();
    ASSERT_TRUE(s.Restarts);
    EXPECT_NEAR(s.Restarts->back().ReadySec, 720, 5);
  }
  EXPECT_EQ(childClass(), DWORD(NORMAL_PRIORITY_CLASS));
}

}  // namespace
