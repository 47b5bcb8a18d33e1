/*
 * Tests for the setting.set action, sent through api::action to a test server whose process-wide
 * settings store lives in a temporary folder. Each case checks the reply's ok flag and message,
 * then the settings in memory and the JSON file read back from the store's path. Boolean keys
 * refuse anything but a JSON boolean, while heatLimit takes an inclusive numeric range. autoUpdate
 * is stored inverted, and startWithWindows writes the platform's start entry instead of the file.
 * An unknown name is accepted without writing anything, and a file that cannot be written leaves
 * the change pending in memory for a later save.
 */
#include "api/setting_actions.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "fakes/fake_start_entry.h"
#include "os/basics.h"
#include "unit/api/test_server.h"
#include "settings/settings_json.h"
#include "settings/settings_store.h"
#include "unit/app/settings_samples.h"  // TempFolder
#include "util/paths.h"

namespace {

using util::json;

// A server whose process-wide settings live in a temporary folder.
class SettingSetTest : public ::testing::Test {
 protected:
  // Installing the store makes app::withSettings and app::getSettings in these tests act on this
  // folder; the destructor removes it again before the store is destroyed.
  SettingSetTest() : store(folder.str()) { app::useSettingsStore(&store); }
  ~SettingSetTest() override { app::useSettingsStore(nullptr); }

  api::ActionReply set(const std::string& key, json value) {
    return api::action(ts.server, {{"action", "setting.set"}, {"key", key}, {"value", value}});
  }
  // A null return means the file could not be read, which lets a test tell "never written" apart
  // from a written file.
  json onDisk() {
    std::string text;
    if (!util::readFile(store.filePath(), text)) return nullptr;
    return json::parse(text);
  }

  settings_samples::TempFolder folder;
  app::SettingsStore store;
  apitest::TestServer ts;
};

TEST_F(SettingSetTest, BooleanSettingsReachTheirFieldAndTheFile) {
  struct Case {
    const char* name;
    const char* fileKey;
  } cases[] = {
      {"autopilot", "autopilot"},       {"autoOff", "autoOff"},
      {"pauseHelpers", "pauseHelpers"}, {"keepAwake", "keepAwake"},
      {"powerMode", "powerMode"},       {"gpuPreference", "gpuPreference"},
      {"netAlerts", "netAlerts"},       {"learnRestarts", "learnRestarts"},
      {"matchWallpaper", "matchWallpaper"},
  };
  for (const auto& c : cases) {
    // Setting false and then true leaves every key at true on disk, and the refused values below
    // rely on that.
    for (bool v : {false, true}) {
      auto r = set(c.name, v);
      EXPECT_TRUE(r.ok) << c.name;
      EXPECT_EQ(r.message, "") << c.name;
      EXPECT_EQ(onDisk()[c.fileKey], v) << c.name;
    }
    // Not a boolean: refused, nothing changes.
    for (json bad : {json("true"), json(1), json(nullptr), json::object()}) {
      auto r = set(c.name, bad);
      EXPECT_FALSE(r.ok) << c.name << " " << bad.dump();
      EXPECT_EQ(r.message, "Bad value");
      // The file still holds the last accepted true, so a refused value wrote nothing.
      EXPECT_EQ(onDisk()[c.fileKey], true) << c.name;
    }
  }
}

TEST_F(SettingSetTest, HeatLimitTakesNumbersFrom70To105) {
  struct Case {
    json value;
    bool ok;
    double stored;
  } cases[] = {
      {69, false, 95},   {106, false, 95}, {69.99, false, 95}, {70, true, 70},
      {105, true, 105},  {88.5, true, 88.5}, {"80", false, 95}, {nullptr, false, 95},
      {true, false, 95},
  };
  for (const auto& c : cases) {
    // Each case starts from 95, so a refused value shows as 95 unchanged.
    app::withSettings([](app::Settings& s) { s.HeatLimitC = 95; });
    auto r = set("heatLimit", c.value);
    // The bounds are inclusive and fractions are kept: 69.99 is refused while 88.5 is stored as
    // is. A numeric string, null and a boolean are all refused.
    EXPECT_EQ(r.ok, c.ok) << c.value.dump();
    EXPECT_EQ(r.message, c.ok ? "" : "Pick between 70° and 105°") << c.value.dump();
    EXPECT_EQ(app::getSettings().HeatLimitC, c.stored) << c.value.dump();
  }
}

TEST_F(SettingSetTest, AutoUpdateStoresTheOppositeAndTakesNonBooleansAsOff) {
  struct Case {
    json value;
    bool off;
  } cases[] = {{true, false}, {false, true}, {"yes", true}, {1, true}, {nullptr, true}};
  for (const auto& c : cases) {
    app::withSettings([](app::Settings& s) { s.AutoUpdateOff = false; });
    // Every value is answered ok; only a JSON true leaves AutoUpdateOff false, and "yes", 1 and
    // null all turn updates off.
    EXPECT_TRUE(set("autoUpdate", c.value).ok);
    EXPECT_EQ(app::getSettings().AutoUpdateOff, c.off) << c.value.dump();
    EXPECT_EQ(onDisk()["autoUpdateOff"], c.off);
  }
}

TEST_F(SettingSetTest, StartWithWindowsWritesTheEntryAndNoSetting) {
  auto* entry = new fakes::FakeStartEntry;
  // After reset the test server owns the fake, while the raw pointer stays valid for the test to
  // inspect and change.
  ts.platform.startEntry.reset(entry);
  // Non-booleans count as off; the entry lives outside the settings.
  struct Case {
    json value;
    bool on;
  } cases[] = {{true, true}, {false, false}, {true, true}, {"yes", false},
               {true, true}, {1, false},     {true, true}, {nullptr, false}};
  // The cases alternate on with a non-true value, so each off case has to remove the entry the
  // case before it made.
  for (const auto& c : cases) {
    auto r = set("startWithWindows", c.value);
    EXPECT_TRUE(r.ok) << c.value.dump();
    EXPECT_EQ(r.message, "") << c.value.dump();
    EXPECT_EQ(entry->entry.has_value(), c.on) << c.value.dump();
    if (c.on) {
      EXPECT_EQ(*entry->entry, "\"/opt/quorvane/quorvane\" --background");
    }
  }
  EXPECT_TRUE(onDisk().is_null()) << "settings.json is not written";

  // A change that could not be made is not reported as made.
  entry->writable = false;
  // With the entry unwritable, turning it on is refused, and the message names the system through
  // os::terms().
  auto r = set("startWithWindows", true);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, std::string("Couldn't change Start with ") + os::terms().system + ".");
  EXPECT_FALSE(entry->entry.has_value());
}

TEST_F(SettingSetTest, UnknownNamesChangeNothing) {
  // Comparing the whole settings text shows that no field changed.
  std::string before = app::settingsText(app::getSettings());
  auto r = set("noSuchSetting", true);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(app::settingsText(app::getSettings()), before);
  EXPECT_TRUE(onDisk().is_null()) << "an unknown name must not write the file";
  // An unknown name still checks its value: true is accepted but 3 is refused.
  r = set("noSuchSetting", 3);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "Bad value");
  // A missing key is the empty name.
  r = api::action(ts.server, {{"action", "setting.set"}, {"value", true}});
  EXPECT_TRUE(r.ok);
}

// A folder stands where the file goes: each kind of setting answers that it was not
// saved (never ok), keeps the change for the running program, and is saved later.
TEST_F(SettingSetTest, AChangeThatCannotBeSavedIsNotAnsweredOk) {
  // A directory at the file's path makes every save fail until it is removed.
  std::filesystem::create_directories(store.filePath());
  struct Case {
    const char* key;
    json value;
  } cases[] = {{"autopilot", false}, {"heatLimit", 80}, {"autoUpdate", false}};
  for (const auto& c : cases) {
    auto r = set(c.key, c.value);
    EXPECT_FALSE(r.ok) << c.key;
    EXPECT_NE(r.message, "") << c.key;
  }
  // The store still holds the unsaved change and reports it as pending.
  EXPECT_TRUE(store.pending());
  const app::Settings now = store.get();
  EXPECT_FALSE(now.Autopilot);
  EXPECT_EQ(now.HeatLimitC, 80);
  EXPECT_TRUE(now.AutoUpdateOff);

  // Once the directory is gone, a single save writes all three changes together.
  std::filesystem::remove(store.filePath());
  ASSERT_TRUE(store.save());
  EXPECT_EQ(onDisk()["autopilot"], false);
  EXPECT_EQ(onDisk()["heatLimitC"], 80);
  EXPECT_EQ(onDisk()["autoUpdateOff"], true);
}

}  // namespace
