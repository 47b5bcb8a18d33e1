// The undo record of a switched power profile against python-dbusmock's own
// power_profiles_daemon template on a private system bus: where holds are refused and the
// active profile is switched instead, the record is in the settings file before the switch
// reaches the service, and it is cleared when the service refuses the switch.
#include <gtest/gtest.h>
#include <signal.h>

#include "boost/booster.h"
#include "boost/name_tables.h"
#include "boost/power_record.h"
#include "fakes/fake_process_control.h"
#include "linux_test_support.h"
#include "os/linux/power.h"
#include "os/linux/programs.h"
#include "settings/settings_store.h"
#include "private_system_bus.h"
#include "started_children.h"

namespace {

constexpr const char* kService = "net.hadess.PowerProfiles";  // the template's name
constexpr const char* kPath = "/net/hadess/PowerProfiles";

// Replaces a method of the running mock (dbusmock's own AddMethod); code runs in the mock
// with self and args.
constexpr const char* kAddMethod = R"(
import sys, dbus
bus = dbus.bus.BusConnection(sys.argv[1])
mock = bus.get_object(sys.argv[2], sys.argv[3])
mock.AddMethod(sys.argv[4], sys.argv[5], sys.argv[6], sys.argv[7], sys.argv[8],
               dbus_interface='org.freedesktop.DBus.Mock')
)";

// Writes what the settings file holds as the record at the moment of the switch to the
// mock's log.
std::string witnessCode(const std::string& settingsFile) {
  return "import json\n"
         "try:\n"
         "    rec = json.load(open('" + settingsFile + "')).get('powerRestore', '')\n"
         "except Exception:\n"
         "    rec = '(no file)'\n"
         "self.log('record at switch: [' + rec + ']')\n";
}

class RealPowerProfilesTemplate : public linuxtest::PrivateSystemBus {
 protected:
  std::unique_ptr<app::SettingsStore> store;

  void SetUp() override {
    linuxtest::PrivateSystemBus::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    startMock(kService, "power_profiles_daemon", "{}", tmp / "ppd.log");
    store = std::make_unique<app::SettingsStore>(tmp / "settings");
    app::useSettingsStore(store.get());
    // Holds are refused: the active profile is switched instead, which needs the record.
    mockMethod(kService, "HoldProfile", "sss", "u",
               "raise dbus.exceptions.DBusException('no holds here', "
               "name='org.freedesktop.DBus.Error.NotSupported')");
  }

  void TearDown() override {
    app::useSettingsStore(nullptr);
  }

  void mockMethod(const std::string& iface, const std::string& name, const std::string& in,
                  const std::string& out, const std::string& code) {
    auto r = programs.runHidden("/usr/bin/python3", {"-c", kAddMethod, address, kService, kPath,
                                                     iface, name, in, out, code});
    ASSERT_TRUE(r.ok()) << r.error << r.output;
  }

  std::string active() {
    return call(kService, kPath, "org.freedesktop.DBus.Properties.Get",
                {kService, "ActiveProfile"});
  }
  std::string log() { return linuxtest::readText(tmp / "ppd.log"); }
  std::string recordOnDisk() { return linuxtest::readText(store->filePath()); }
};

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST_F(RealPowerProfilesTemplate, TheRecordIsSavedBeforeTheSwitch) {
  mockMethod("org.freedesktop.DBus.Properties", "Set", "ssv", "",
             witnessCode(store->filePath()) + "self.props[args[0]][args[1]] = args[2]\n");
  ASSERT_EQ(active(), "(<'balanced'>,)\n");
  os::lnx::LinuxPower p = power();
  fakes::FakeProcessControl control;
  boosting::Booster booster(control, p, boosting::linuxNameTables());
  std::lock_guard lock(booster.mu);
  auto made = booster.setPowerMode(boosting::recordPowerChange, boosting::forgetPowerChange);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->restoreMode, "balanced");
  EXPECT_TRUE(contains(log(), "HoldProfile")) << "a hold was asked for first\n" << log();
  EXPECT_TRUE(contains(log(), "record at switch: [balanced]")) << log();
  EXPECT_EQ(active(), "(<'performance'>,)\n");
  EXPECT_EQ(app::getSettings().PowerRestore, "balanced");

  boosting::forgetPowerChange(booster.restorePowerMode());
  EXPECT_EQ(active(), "(<'balanced'>,)\n");
  EXPECT_EQ(app::getSettings().PowerRestore, "");
  EXPECT_TRUE(contains(recordOnDisk(), "\"powerRestore\": \"\"")) << recordOnDisk();
}

TEST_F(RealPowerProfilesTemplate, ARefusedSwitchLeavesNoRecord) {
  mockMethod("org.freedesktop.DBus.Properties", "Set", "ssv", "",
             witnessCode(store->filePath()) +
                 "raise dbus.exceptions.DBusException('not allowed', "
                 "name='org.freedesktop.DBus.Error.AccessDenied')\n");
  os::lnx::LinuxPower p = power();
  fakes::FakeProcessControl control;
  boosting::Booster booster(control, p, boosting::linuxNameTables());
  std::lock_guard lock(booster.mu);
  EXPECT_FALSE(booster.setPowerMode(boosting::recordPowerChange, boosting::forgetPowerChange));
  EXPECT_TRUE(contains(log(), "record at switch: [balanced]"))
      << "the switch was tried, with the record in place\n" << log();
  EXPECT_EQ(active(), "(<'balanced'>,)\n");
  EXPECT_EQ(app::getSettings().PowerRestore, "") << "nothing changed: nothing to put back";
  EXPECT_TRUE(contains(recordOnDisk(), "\"powerRestore\": \"\"")) << recordOnDisk();
}

}  // namespace
