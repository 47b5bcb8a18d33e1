/*
 * Tests api::state, the JSON document the page reads, together with the tab-name mapping it relies
 * on. StateTest installs a fake start entry in the test server's platform and points the server at
 * an AppRig's app, so ticks of the rig refresh what the document shows. Top-level keys are
 * compared per tab against a sorted list with the tab's own section added. Switches come from the
 * settings and from the start entry, which is read once per tick. Platform nouns depend on the
 * build, and the routines block follows the tab's routines section.
 */
#include "quorvane_version.h"
#include "api/state.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "fakes/fake_start_entry.h"
#include "unit/app/app_rig.h"

namespace {

using util::json;

// Keys are collected in iteration order and compared against a sorted list, so the document's keys
// have to come out sorted.
std::vector<std::string> keysOf(const json& j) {
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  return keys;
}

class StateTest : public ::testing::Test {
 protected:
  StateTest() {
    entry = new fakes::FakeStartEntry;
    // The test server owns the fake after reset; entry is kept to change it between requests.
    ts.platform.startEntry.reset(entry);
    ts.server.app = rig.a.get();
  }
  apprig::AppRig rig;
  apitest::TestServer ts;
  fakes::FakeStartEntry* entry;
};

// The main section needs the exact lowercase word, but the routines section ignores case, so
// "Network" gives boost and network. Surrounding spaces match neither.
TEST(TabChoice, OnlyTheExactWordsPickTheOtherSections) {
  struct Case {
    const char* tab;
    const char* section;
    const char* routines;
  } cases[] = {
      {"", "boost", "boost"},
      {"boost", "boost", "boost"},
      {"network", "network", "network"},
      {"Network", "boost", "network"},
      {"disk", "disk", "disk"},
      {"DISK", "boost", "disk"},
      {"vram", "vram", "vram"},
      {"VRam", "boost", "vram"},
      {"network ", "boost", "boost"},
      {" disk", "boost", "boost"},
      {"Boost", "boost", "boost"},
      {"anything", "boost", "boost"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(api::tabSectionOf(c.tab), c.section) << c.tab;
    EXPECT_EQ(api::routineSectionOf(c.tab), c.routines) << c.tab;
  }
  // A tab with a NUL byte inside is no tab name.
  const std::string withNul("disk\0x", 6);
  EXPECT_EQ(api::tabSectionOf(withNul), "boost");
  EXPECT_EQ(api::routineSectionOf(withNul), "boost");
}

TEST_F(StateTest, TopLevelKeysAndTheBoostSectionForAnyOtherTab) {
  // The network monitor needs the program's record, which this server has none of: its
  // tab gets no section here.
  struct Case {
    const char* tab;
    const char* section;
  } cases[] = {{"", "boost"},    {"boost", "boost"}, {"Network", "boost"}, {"whatever", "boost"},
               {"network", ""},  {"disk", "disk"},   {"vram", "vram"}};
  for (const auto& c : cases) {
    const json doc = api::state(ts.server, c.tab);
    std::vector<std::string> want = {"isAdmin",  "matchWallpaper",   "platform",
                                     "routines", "startWithWindows", "theme",
                                     "update",   "version",          "whatsNew",
                                     "widgetOn"};
    // The network case has an empty section, so nothing is added to the expected keys.
    if (*c.section) want.push_back(c.section);
    std::sort(want.begin(), want.end());
    const bool boost = std::string(c.section) == "boost";
    EXPECT_EQ(keysOf(doc), want) << c.tab;
    EXPECT_EQ(doc["version"], QUORVANE_VERSION);
    EXPECT_TRUE(doc["whatsNew"].is_null());
    if (boost) {
      EXPECT_TRUE(doc["boost"].contains("gauges")) << c.tab;
    }
  }
}

TEST_F(StateTest, SwitchesComeFromTheSettingsAndTheStartEntry) {
  app::withSettings([](app::Settings& s) {
    s.MatchWallpaper = false;
    s.WidgetOn = true;
  });
  json doc = api::state(ts.server, "disk");
  EXPECT_EQ(doc["matchWallpaper"], false);
  EXPECT_EQ(doc["widgetOn"], true);
  EXPECT_EQ(doc["startWithWindows"], false) << "no entry";

  entry->entry = "";
  // An empty entry string counts as off, the same as no entry.
  rig.tick();
  EXPECT_EQ(api::state(ts.server, "disk")["startWithWindows"], false) << "an empty entry";
  // Changing the entry without a tick leaves the old value in the document until the next tick.
  entry->entry = "/home/me/.local/bin/quorvane";
  EXPECT_EQ(api::state(ts.server, "disk")["startWithWindows"], false)
      << "read once per tick, not on every request";
  rig.tick();
  EXPECT_EQ(api::state(ts.server, "disk")["startWithWindows"], true) << "a change made outside";
  entry->entry.reset();
  rig.tick();
  EXPECT_EQ(api::state(ts.server, "disk")["startWithWindows"], false) << "removed outside";
}

TEST_F(StateTest, PlatformCarriesThisSystemsNouns) {
  const json p = api::state(ts.server, "vram")["platform"];
#ifdef _WIN32
  EXPECT_EQ(p, json({{"name", "windows"}, {"system", "Windows"}, {"recycleBin", "Recycle Bin"},
                     {"fileExplorer", "File Explorer"}, {"firewall", "Windows Firewall"},
                     {"startMenu", "the Start menu"}, {"helpers", "OneDrive, Widgets, Phone Link"}}));
#else
  EXPECT_EQ(p, json({{"name", "linux"}, {"system", "Linux"}, {"recycleBin", "Trash"},
                     {"fileExplorer", "the file manager"}, {"firewall", "the firewall"},
                     {"startMenu", "the applications menu"}, {"helpers", "Dropbox, Nextcloud, file search"}}));
#endif
}

TEST_F(StateTest, AdministratorIsAskedAtEveryRequest) {
  EXPECT_EQ(api::state(ts.server, "")["isAdmin"], false);
  // No tick is needed between the two requests, since the system is asked each time.
  ts.system->admin = true;
  EXPECT_EQ(api::state(ts.server, "")["isAdmin"], true);
}

}  // namespace

namespace {

TEST_F(StateTest, RoutinesOfTheTabsSectionOnEveryTab) {
  // Started lies eight days before the rig clock's now, and the temp clean record holds times five
  // days and one day back.
  const int64_t now = util::unixSeconds(rig.clock.now());
  app::withSettings([&](app::Settings& s) {
    s.Routines.emplace();
    s.Routines->Started = now - 8 * 86400;
    s.Routines->Cleans.emplace();
    (*s.Routines->Cleans)["temp"] = {now - 5 * 86400, now - 86400};
  });
  struct Case {
    const char* tab;
    size_t items;
  } cases[] = {{"", 0}, {"boost", 0}, {"disk", 1}, {"DISK", 1}, {"vram", 0}, {"network", 0}};
  for (const Case& c : cases) {
    const json r = api::state(ts.server, c.tab)["routines"];
    // Only tabs whose routines section is disk list the item, "DISK" included. ready and day are
    // the same on every tab.
    EXPECT_EQ(r["items"].size(), c.items) << c.tab;
    if (c.items) {
      EXPECT_EQ(r["items"][0]["id"], "disk:weekly") << c.tab;
    }
    EXPECT_EQ(r["ready"], true) << c.tab;
    EXPECT_EQ(r["day"], 7) << c.tab;
  }
}

}  // namespace
