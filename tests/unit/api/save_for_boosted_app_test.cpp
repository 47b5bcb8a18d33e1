#include "api/save_for_boosted_app.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "api/setting_actions.h"
#include "learn/app_prefs.h"
#include "unit/app/app_rig.h"

namespace {

using util::json;

constexpr uint32_t kBrowser = 100;
constexpr uint32_t kHelper = 300;

// A boost of Firefox with a helper calmed, and the page's setting.set pointed at it.
class SaveForBoostedAppTest : public ::testing::Test {
 protected:
  SaveForBoostedAppTest() {
    ts.server.app = rig.a.get();
    rig.start(kHelper, "onedrive.exe");
    rig.start(kBrowser, "firefox.exe");
    rig.tick();
    rig.load(kBrowser, 40);
    rig.tick();
    rig.a->toggleBoost();
  }
  api::ActionReply set(const std::string& key, json value) {
    return api::action(ts.server, {{"action", "setting.set"}, {"key", key}, {"value", value}});
  }
  apprig::AppRig rig;
  apitest::TestServer ts;
};

TEST_F(SaveForBoostedAppTest, PauseHelpersOffIsKeptForTheAppAndGivesTheHelpersBack) {
  ASSERT_EQ(rig.control->procs[kHelper].priority, os::kPriorityIdle);
  auto r = set("pauseHelpers", false);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.message, "Saved for Firefox – used every time it's boosted");
  auto prefs = learn::prefsFor("firefox.exe");
  ASSERT_TRUE(prefs);
  EXPECT_EQ(prefs->PauseHelpers, false);
  EXPECT_TRUE(app::getSettings().PauseHelpers) << "the global setting stays";
  EXPECT_EQ(rig.control->procs[kHelper].priority, os::kPriorityNormal);
  EXPECT_EQ(rig.control->procs[kHelper].efficiency, os::Efficiency::Default);
  EXPECT_EQ(rig.logTexts().front(),
            "brain Learned your setting for Firefox – it's used every time Firefox is boosted");
  // And it stays so at the next passes.
  rig.ticks(6);
  EXPECT_EQ(rig.control->procs[kHelper].priority, os::kPriorityNormal);
}

TEST_F(SaveForBoostedAppTest, KeepAwakeAndPowerModeTakeEffectAtOnce) {
  ASSERT_EQ(rig.power->requestsHeld, 1);
  ASSERT_EQ(rig.power->mode, "best");
  EXPECT_TRUE(set("keepAwake", false).ok);
  EXPECT_EQ(rig.power->requestsHeld, 0);
  EXPECT_TRUE(set("keepAwake", true).ok);
  EXPECT_EQ(rig.power->requestsHeld, 1);
  EXPECT_TRUE(set("powerMode", false).ok);
  EXPECT_EQ(rig.power->mode, "balanced");
  EXPECT_EQ(app::getSettings().PowerRestore, "");
  EXPECT_TRUE(set("powerMode", true).ok);
  EXPECT_EQ(rig.power->mode, "best");
  auto prefs = learn::prefsFor("firefox.exe");
  EXPECT_EQ(prefs->KeepAwake, true);
  EXPECT_EQ(prefs->PowerMode, true);
}

// Turning the power mode on again during the boost: the undo record is in the settings
// before the switch is made (a kill in between leaves nothing lasting), and a switch that
// fails leaves no record.
TEST_F(SaveForBoostedAppTest, PowerModeOnIsRecordedBeforeTheSwitch) {
  ASSERT_TRUE(set("powerMode", false).ok);
  ASSERT_EQ(rig.power->mode, "balanced");
  std::string recordAtSwitch = "unset";
  rig.power->atSwitch = [&] { recordAtSwitch = app::getSettings().PowerRestore; };
  EXPECT_TRUE(set("powerMode", true).ok);
  EXPECT_EQ(recordAtSwitch, "balanced-guid");
  EXPECT_EQ(rig.power->mode, "best");
  EXPECT_EQ(app::getSettings().PowerRestore, "balanced-guid");

  ASSERT_TRUE(set("powerMode", false).ok);
  EXPECT_EQ(app::getSettings().PowerRestore, "");
  rig.power->switchFails = true;
  recordAtSwitch = "unset";
  set("powerMode", true);
  EXPECT_EQ(recordAtSwitch, "balanced-guid");
  EXPECT_EQ(rig.power->mode, "balanced");
  EXPECT_EQ(app::getSettings().PowerRestore, "") << "nothing changed: nothing to put back";
}

TEST_F(SaveForBoostedAppTest, ValuesAndRefusals) {
  // A value that is not a boolean counts as off here, rather than "Bad value".
  auto r = set("autoOff", "yes");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(learn::prefsFor("firefox.exe")->AutoOff, false);
  EXPECT_TRUE(set("heatLimit", 80).ok);
  EXPECT_EQ(learn::prefsFor("firefox.exe")->HeatLimit, 80);
  EXPECT_EQ(app::getSettings().HeatLimitC, 95);
  // The range is checked before: nothing is kept.
  r = set("heatLimit", 110);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "Pick between 70° and 105°");
  EXPECT_EQ(learn::prefsFor("firefox.exe")->HeatLimit, 80);
  // Other settings stay global while boosting.
  EXPECT_TRUE(set("gpuPreference", false).ok);
  EXPECT_FALSE(app::getSettings().GPUPreference);
}

TEST_F(SaveForBoostedAppTest, WithoutABoostTheGlobalSettingChanges) {
  rig.a->toggleBoost();
  auto r = set("pauseHelpers", false);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.message, "");
  EXPECT_FALSE(app::getSettings().PauseHelpers);
  EXPECT_FALSE(learn::prefsFor("firefox.exe"));
  EXPECT_FALSE(set("pauseHelpers", "no").ok) << "the global setting wants a boolean";
}

// A folder stands where the file goes: the change is answered as not saved, yet it holds
// for the running program and the boost, and the next save that can writes it.
TEST_F(SaveForBoostedAppTest, AChangeThatCannotBeSavedIsAnsweredSoAndSavedLater) {
  ASSERT_EQ(rig.control->procs[kHelper].priority, os::kPriorityIdle);
  std::filesystem::remove(rig.store.filePath());
  ASSERT_TRUE(std::filesystem::create_directory(rig.store.filePath()));
  auto r = set("pauseHelpers", false);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, api::kNotSavedText);
  EXPECT_EQ(r.message, "Changed, but it couldn't be saved yet – it's tried again shortly");
  EXPECT_TRUE(rig.store.pending());
  ASSERT_TRUE(learn::prefsFor("firefox.exe"));
  EXPECT_EQ(learn::prefsFor("firefox.exe")->PauseHelpers, false);
  EXPECT_EQ(rig.control->procs[kHelper].priority, os::kPriorityNormal)
      << "the running boost follows the change";

  std::filesystem::remove(rig.store.filePath());
  ASSERT_TRUE(rig.store.save());
  EXPECT_FALSE(rig.store.pending());
  std::ifstream file(rig.store.filePath());
  const json onDisk = json::parse(file, nullptr, false);
  ASSERT_TRUE(onDisk.is_object());
  EXPECT_EQ(onDisk["learned"]["firefox.exe"]["prefs"]["pauseHelpers"], false);
}

TEST_F(SaveForBoostedAppTest, AutopilotIsGlobalAndLogged) {
  EXPECT_TRUE(set("autopilot", false).ok);
  EXPECT_FALSE(app::getSettings().Autopilot);
  EXPECT_EQ(rig.logTexts().front(), "pause Autopilot off");
  EXPECT_TRUE(set("autopilot", true).ok);
  EXPECT_EQ(rig.logTexts().front(), "wand Autopilot on");
}

}  // namespace
