/*
 * Tests the settings file format in both directions. settingsText writes a fixed key order in the
 * JSON library's two-space layout with a closing newline. settingsFromJson reads leniently: text
 * that is not a whole valid object gives all defaults, while a wrong-typed or null value resets
 * only its own field. Within tables and lists bad entries are dropped and good ones kept. Round
 * trips, nesting depth, very large files and invalid UTF-8 are checked as well.
 */
#include "settings/settings_json.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "unit/app/settings_samples.h"
#include "util/rfc3339.h"

namespace {

using app::Settings;
using app::settingsFromJson;
using app::settingsText;

// The exact text of a default record, key order and trailing newline included. The malformed-input
// test also uses it as the expected result. Optional tables that are unset are written as null,
// while "routines" does not appear at all.
const std::string kDefaultFile = R"({
  "autopilot": true,
  "autoUpdateOff": false,
  "autoOff": true,
  "pauseHelpers": true,
  "keepAwake": true,
  "powerMode": true,
  "gpuPreference": true,
  "heatLimitC": 95.0,
  "matchWallpaper": true,
  "widgetOn": false,
  "netAlerts": true,
  "knownNetApps": {},
  "blocked": null,
  "speedResults": {},
  "lastOllamaModel": "",
  "ollamaTuned": false,
  "ollamaManual": false,
  "gpuPrefSet": {},
  "firstRunDone": false,
  "powerRestore": "",
  "planRestore": "",
  "stats": {
    "day": "",
    "boosts": 0,
    "boostSeconds": 0.0,
    "appsCalmed": 0,
    "memoryFreedGB": 0.0
  },
  "learned": null,
  "learnRestarts": true,
  "startupApps": null,
  "restarts": null,
  "restartCount": 0,
  "lastBoot": 0,
  "ipInfoURL": "https://ipinfo.io"
}
)";

TEST(SettingsJson, DefaultRecordHasTheExactFileLayout) {
  EXPECT_EQ(settingsText(Settings{}), kDefaultFile);
}

// Writing, reading and writing again must give the same text and an equal record, so no field is
// lost or changed on the way.
TEST(SettingsJson, FullRecordRoundTripsToIdenticalTextAndValues) {
  Settings full = settings_samples::fullSettings();
  std::string text = settingsText(full);
  Settings back = settingsFromJson(text);
  EXPECT_EQ(settingsText(back), text);
  EXPECT_TRUE(back == full);
  // Sub-second precision of a speed test's date survives the file.
  EXPECT_EQ(back.SpeedResults.at("0A1B2C3D").Date, full.SpeedResults.at("0A1B2C3D").Date);
}

// The text is written straight out; it must be exactly the JSON library's two-space
// layout of the same document, whatever the values hold.
TEST(SettingsJson, TextIsTheLibrarysPrettyPrintOfTheSameDocument) {
  // Values chosen to stress the writer: control characters, invalid UTF-8, a tiny, a huge and a
  // negative-zero float, a very large count, keys that need escaping, and empty containers as
  // opposed to absent ones.
  Settings odd = settings_samples::fullSettings();
  odd.LastOllamaModel = std::string("quote\" back\\ tab\t nl\n bell\x07 del\x7f é 日本 bad\xff\xfe end");
  odd.HeatLimitC = 1e-7;
  odd.Stats.MemoryFreed = 1e300;
  odd.Stats.BoostSeconds = -0.0;
  (*odd.Learned)["ollama.exe"].Seconds = 1234567890123.0;
  (*odd.Learned)["x\"<>&"].Name = "";
  odd.KnownNetApps["ünï"] = "\x01";
  odd.StartupApps->clear();
  odd.Restarts = std::vector<app::RestartRecord>{};
  for (const Settings& s : {Settings{}, settings_samples::fullSettings(), odd,
                            settings_samples::settingsWithLearnedApps(30)}) {
    const std::string text = settingsText(s);
    // With no callback and exceptions off, a parse failure yields a discarded value instead of
    // throwing.
    const auto doc = util::ordered_json::parse(text, nullptr, false);
    ASSERT_FALSE(doc.is_discarded()) << text;
    // Non-ASCII is written as is, and invalid UTF-8 becomes the replacement character, so
    // settingsText must follow the library on both counts.
    EXPECT_EQ(text, doc.dump(2, ' ', false, util::ordered_json::error_handler_t::replace) + "\n");
  }
}

TEST(SettingsJson, FullRecordKeepsFieldOrderAndSortsTables) {
  // toJson keeps fields in declaration order, while map-backed tables such as knownNetApps come
  // out sorted by key.
  util::ordered_json v = app::toJson(settings_samples::fullSettings());
  std::vector<std::string> keys;
  for (const auto& [k, _] : v.items()) keys.push_back(k);
  const std::vector<std::string> expected = {
      "autopilot",   "autoUpdateOff", "autoOff",    "pauseHelpers",   "keepAwake",
      "powerMode",   "gpuPreference", "heatLimitC", "matchWallpaper", "widgetOn",
      "netAlerts",   "knownNetApps",  "blocked",    "speedResults",   "lastOllamaModel",
      "ollamaTuned", "ollamaManual",  "gpuPrefSet", "firstRunDone",   "powerRestore",
      "planRestore", "stats",         "learned",    "learnRestarts",  "startupApps",
      "restarts",    "restartCount",  "lastBoot",   "ipInfoURL",
      "routines"};
  EXPECT_EQ(keys, expected);

  std::vector<std::string> apps;
  for (const auto& [k, _] : v["knownNetApps"].items()) apps.push_back(k);
  EXPECT_EQ(apps, (std::vector<std::string>{"chrome.exe", "ollama.exe", "zoom.exe"}));

  std::vector<std::string> learnedKeys;
  for (const auto& [k, _] : v["learned"]["ollama.exe"].items()) learnedKeys.push_back(k);
  EXPECT_EQ(learnedKeys, (std::vector<std::string>{"name", "boosts", "manual", "skipped", "seconds",
                                                   "cpu", "gpu", "both", "peakCPU", "peakGPU",
                                                   "hours", "lastUsed", "picked", "prefs"}));
  // Only the overrides that are set appear in prefs.
  EXPECT_EQ(v["learned"]["ollama.exe"]["prefs"].dump(),
            R"({"powerMode":false,"keepAwake":false,"heatLimit":85.0,"workload":"gpu"})");
  // Nothing picked and no prefs: both keys are left out.
  EXPECT_FALSE(v["learned"]["notepad.exe"].contains("picked"));
  EXPECT_FALSE(v["learned"]["notepad.exe"].contains("prefs"));
  // The speed-test date is written in UTC with seven fractional digits, which is how the round
  // trip above keeps sub-second precision.
  EXPECT_EQ(v["speedResults"]["0A1B2C3D"]["date"], "2026-12-16T21:58:00.1234567Z");
  // An unset optional inside a restart record is written as null, and its busy list as an array.
  EXPECT_TRUE(v["restarts"][1]["calmed"].is_null());
  EXPECT_TRUE(v["restarts"][1]["busy"].is_array());
}

// Prefs holding an empty AppPrefs is left out when writing. On reading, an empty prefs object, or
// one whose only key is null, gives no Prefs, so an empty set is never kept.
TEST(SettingsJson, EmptyPrefsAreNeverWrittenOrKept) {
  Settings s;
  s.Learned.emplace();
  (*s.Learned)["a.exe"].Prefs = app::AppPrefs{};
  EXPECT_FALSE(app::toJson(s)["learned"]["a.exe"].contains("prefs"));

  Settings back = settingsFromJson(R"({"learned": {"a.exe": {"prefs": {}},
                                                   "b.exe": {"prefs": {"autoOff": null}}}})");
  EXPECT_FALSE(back.Learned->at("a.exe").Prefs.has_value());
  EXPECT_FALSE(back.Learned->at("b.exe").Prefs.has_value());
}

// Each unset map of the routine store is written as null rather than left out, and lastClean as 0.
TEST(SettingsJson, RoutineStoreWithNoMapsWritesNulls) {
  Settings s;
  s.Routines = app::RoutineStore{};
  s.Routines->Started = 5;
  EXPECT_EQ(app::toJson(s)["routines"].dump(),
            R"({"started":5,"boostDays":null,"boostNames":null,"modelDays":null,"cleans":null,)"
            R"("lastClean":0,"decisions":null,"netPeak":null,"netNames":null,"netAlerted":null,)"
            R"("done":null})");
}

// Only values from 70 to 105 inclusive are kept. Anything outside that range, anything that is not
// a number, and a literal too large for a double such as 1e400 all load as 95.
TEST(SettingsJson, HeatLimitOutsideItsRangeLoadsAs95) {
  struct Case {
    const char* value;
    double expected;
  };
  const Case cases[] = {
      {"60", 95},     {"120", 95},    {"70", 70},    {"105", 105},    {"69.99", 95}, {"105.01", 95},
      {"88.5", 88.5}, {"-1e308", 95}, {"1e400", 95}, {"\"hot\"", 95}, {"null", 95},  {"true", 95},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    Settings s = settingsFromJson(std::string(R"({"heatLimitC": )") + c.value + "}");
    EXPECT_EQ(s.HeatLimitC, c.expected);
  }
}

// Each text fails as a whole object: truncated, with a trailing comma or text, a non-object top
// level, stray bytes before the object, or a broken UTF-8 sequence inside a string. The result is
// checked by writing it out again and comparing with the default file.
TEST(SettingsJson, MalformedTextLoadsAsAllDefaults) {
  const std::string full = settingsText(settings_samples::fullSettings());
  const std::string cases[] = {
      "",
      "   \n",
      "{",
      R"({"autopilot": false)",
      R"({"autopilot": false,})",
      R"({"autopilot": false} trailing)",
      "[1, 2]",
      R"("text")",
      "42",
      "null",
      "\xff\xfe{}",
      std::string(R"({"autopilot": false, "powerRestore": ")") + "\xc3\x28" + R"("})",
      full.substr(0, full.size() / 2),
      full.substr(0, full.size() - 3),
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text.substr(0, 60));
    EXPECT_EQ(settingsText(settingsFromJson(text)), kDefaultFile);
  }
}

// One wrong-typed or null value leaves only its own field at the default; the other
// keys of the same file are still read.
TEST(SettingsJson, WrongTypedValuesLeaveOnlyThatFieldAtItsDefault) {
  struct Case {
    const char* name;
    const char* json;
    std::function<void(const Settings&)> check;
  };
  const std::vector<Case> cases = {
      {"string for a bool", R"({"autopilot": "yes", "widgetOn": true, "heatLimitC": 80})",
       [](const Settings& s) {
         EXPECT_TRUE(s.Autopilot);
         EXPECT_TRUE(s.WidgetOn);
         EXPECT_EQ(s.HeatLimitC, 80);
       }},
      {"null scalars keep defaults",
       R"({"autopilot": null, "lastOllamaModel": null, "restartCount": null, "netAlerts": false})",
       [](const Settings& s) {
         EXPECT_TRUE(s.Autopilot);
         EXPECT_EQ(s.LastOllamaModel, "");
         EXPECT_EQ(s.RestartCount, 0);
         EXPECT_FALSE(s.NetAlerts);
       }},
      {"integers take only integral numbers that fit",
       R"({"restartCount": 3.5, "lastBoot": -12, "stats": {"boosts": 2.0, "appsCalmed": 4294967296}})",
       [](const Settings& s) {
         EXPECT_EQ(s.RestartCount, 0);
         EXPECT_EQ(s.LastBoot, -12);
         EXPECT_EQ(s.Stats.Boosts, 0);
         EXPECT_EQ(s.Stats.AppsCalmed, 0);
       }},
      {"64-bit integers take large values", R"({"lastBoot": 9007199254740993})",
       [](const Settings& s) { EXPECT_EQ(s.LastBoot, 9007199254740993LL); }},
      {"floats take integers", R"({"stats": {"boostSeconds": 12, "memoryFreedGB": 1.5}})",
       [](const Settings& s) {
         EXPECT_EQ(s.Stats.BoostSeconds, 12);
         EXPECT_EQ(s.Stats.MemoryFreed, 1.5);
       }},
      {"wrong table entries are dropped",
       R"({"knownNetApps": {"a": true, "b": "yes", "c": null, "d": false}})",
       [](const Settings& s) {
         // Only real booleans are kept; a string or null entry is dropped, not defaulted.
         EXPECT_EQ(s.KnownNetApps, (std::map<std::string, bool>{{"a", true}, {"d", false}}));
       }},
      {"always-present tables: wrong type, null and missing are empty",
       R"({"knownNetApps": [], "speedResults": null, "autopilot": false})",
       [](const Settings& s) {
         EXPECT_TRUE(s.KnownNetApps.empty());
         EXPECT_TRUE(s.SpeedResults.empty());
         EXPECT_TRUE(s.GPUPrefSet.empty());
         EXPECT_FALSE(s.Autopilot);
       }},
      {"null optional tables are none",
       R"({"learned": null, "blocked": null, "startupApps": null, "restarts": null, "routines": null})",
       [](const Settings& s) {
         EXPECT_FALSE(s.Learned);
         EXPECT_FALSE(s.Blocked);
         EXPECT_FALSE(s.StartupApps);
         EXPECT_FALSE(s.Restarts);
         EXPECT_FALSE(s.Routines);
       }},
      {"wrong-typed optional tables stay none",
       R"({"learned": [], "blocked": {}, "routines": [1], "restarts": "x", "widgetOn": true})",
       [](const Settings& s) {
         EXPECT_FALSE(s.Learned);
         EXPECT_FALSE(s.Blocked);
         EXPECT_FALSE(s.Routines);
         EXPECT_FALSE(s.Restarts);
         EXPECT_TRUE(s.WidgetOn);
       }},
      {"wrong list elements are dropped, wrong fields defaulted",
       R"({"blocked": [{"name": "n", "ip": 5, "label": "L"}, 7, null]})",
       [](const Settings& s) {
         ASSERT_TRUE(s.Blocked);
         ASSERT_EQ(s.Blocked->size(), 1u);
         // The element with a numeric "ip" keeps the rest and defaults that field, while 7 and
         // null are not objects and are dropped.
         EXPECT_EQ(s.Blocked->at(0), (app::BlockRule{"n", "L", "", ""}));
       }},
      {"wrong nested record keeps default", R"({"stats": 5, "lastBoot": 3})",
       [](const Settings& s) {
         EXPECT_EQ(s.Stats, app::DayStats{});
         EXPECT_EQ(s.LastBoot, 3);
       }},
      {"wrong nested field", R"({"stats": {"day": 20261216, "boosts": "x", "appsCalmed": 2}})",
       [](const Settings& s) {
         EXPECT_EQ(s.Stats.Day, "");
         EXPECT_EQ(s.Stats.Boosts, 0);
         EXPECT_EQ(s.Stats.AppsCalmed, 2);
       }},
      {"hours: wrong elements are 0, extra ignored, short filled with 0",
       R"({"learned": {"a": {"boosts": 2, "hours": [1, "x", 3, null, 5.5],
                             "name": 9, "peakCPU": "hot", "picked": 4}}})",
       [](const Settings& s) {
         const app::Learned& l = s.Learned->at("a");
         std::array<int, 24> hours{};
         hours[0] = 1;
         hours[2] = 3;
         EXPECT_EQ(l.Hours, hours);
         EXPECT_EQ(l.Boosts, 2);
         EXPECT_EQ(l.Name, "");
         EXPECT_EQ(l.PeakCPU, 0);
         EXPECT_EQ(l.Picked, 4);
       }},
      {"hours longer than 24",
       R"({"learned": {"a": {"hours": [0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,7,8,9]}}})",
       [](const Settings& s) { EXPECT_EQ(s.Learned->at("a").Hours[23], 7); }},
      {"learned entry that is not an object is dropped",
       R"({"learned": {"a": 5, "b": {"boosts": 1}, "c": null}})",
       [](const Settings& s) {
         ASSERT_TRUE(s.Learned);
         EXPECT_EQ(s.Learned->size(), 1u);
         EXPECT_EQ(s.Learned->at("b").Boosts, 1);
       }},
      {"prefs tri-state bools",
       R"({"learned": {"a": {"prefs": {"powerMode": "on", "keepAwake": false, "autoOff": true,
                                       "heatLimit": "80", "workload": "cpu"}}}})",
       [](const Settings& s) {
         const app::AppPrefs& p = *s.Learned->at("a").Prefs;
         EXPECT_FALSE(p.PowerMode.has_value());
         EXPECT_EQ(p.KeepAwake, false);
         EXPECT_FALSE(p.PauseHelpers.has_value());
         EXPECT_EQ(p.AutoOff, true);
         EXPECT_EQ(p.HeatLimit, 0);
         EXPECT_EQ(p.Workload, "cpu");
       }},
      {"prefs of the wrong type are none", R"({"learned": {"a": {"prefs": [true]}}})",
       [](const Settings& s) { EXPECT_FALSE(s.Learned->at("a").Prefs); }},
      {"speed result with a bad date keeps the rest",
       R"({"speedResults": {"S1": {"writeMBs": 100, "readMBs": "fast", "date": "yesterday"},
                            "S2": {"date": "2026-12-16T22:58:00+01:00"}, "S3": 4}})",
       [](const Settings& s) {
         ASSERT_EQ(s.SpeedResults.size(), 2u);
         EXPECT_EQ(s.SpeedResults.at("S1").WriteMBs, 100);
         EXPECT_EQ(s.SpeedResults.at("S1").ReadMBs, 0);
         EXPECT_EQ(s.SpeedResults.at("S1").Date, util::WallTime{});
         EXPECT_EQ(util::rfc3339Text(s.SpeedResults.at("S2").Date), "2026-12-16T21:58:00Z");
       }},
      {"routine store reads its maps one by one",
       R"({"routines": {"started": 5, "boostDays": {"x": {"2026-01-01": 9, "2026-01-02": "9"}, "y": 3},
                        "cleans": {"temp": [1, "2", 3]}, "decisions": "no", "lastClean": 1.5}})",
       [](const Settings& s) {
         ASSERT_TRUE(s.Routines);
         const app::RoutineStore& r = *s.Routines;
         EXPECT_EQ(r.Started, 5);
         EXPECT_EQ(
             r.BoostDays,
             (std::map<std::string, app::RoutineStore::DateValues>{{"x", {{"2026-01-01", 9}}}}));
         EXPECT_EQ(r.Cleans, (std::map<std::string, std::vector<int64_t>>{{"temp", {1, 3}}}));
         EXPECT_FALSE(r.Decisions);
         EXPECT_FALSE(r.BoostNames);
         EXPECT_EQ(r.LastClean, 0);
       }},
      {"restart records",
       R"({"restarts": [{"date": "Dec 2, 9:05 AM", "calmed": null, "busy": ["a", 1]}],
                             "startupApps": {"x.exe": {"name": "X.exe", "seen": "2", "cpuSec": 5}}})",
       [](const Settings& s) {
         ASSERT_TRUE(s.Restarts);
         ASSERT_EQ(s.Restarts->size(), 1u);
         EXPECT_EQ(s.Restarts->at(0).Date, "Dec 2, 9:05 AM");
         EXPECT_FALSE(s.Restarts->at(0).Calmed);
         EXPECT_EQ(s.Restarts->at(0).Busy, (std::vector<std::string>{"a"}));
         EXPECT_EQ(s.StartupApps->at("x.exe"), (app::StartupApp{"X.exe", 0, 5}));
       }},
      {"unknown keys are ignored",
       R"({"futureSetting": {"deep": [1, {"x": null}]}, "autoPilot": false, "Autopilot2": 1,
           "widgetOn": true})",
       [](const Settings& s) {
         EXPECT_TRUE(s.Autopilot);
         EXPECT_TRUE(s.WidgetOn);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.check(settingsFromJson(c.json));
  }
}

// Builds an object whose "x" holds depth arrays nested inside one another, alongside autopilot
// false, so Autopilot shows whether the text was accepted.
std::string nested(int depth) {
  return std::string(R"({"autopilot": false, "x": )") + std::string(size_t(depth), '[') +
         std::string(size_t(depth), ']') + "}";
}

// The depth limit lies between 200 and 300 levels. Past it the whole text loads as defaults,
// making Autopilot true, even for a million levels of arrays or a million open braces.
TEST(SettingsJson, DeepNestingIsRejectedWithoutCrashing) {
  EXPECT_FALSE(settingsFromJson(nested(200)).Autopilot);  // deep but within the limit
  EXPECT_TRUE(settingsFromJson(nested(300)).Autopilot);   // too deep: all defaults
  EXPECT_TRUE(settingsFromJson(nested(1000000)).Autopilot);
  EXPECT_TRUE(settingsFromJson(std::string(1000000, '{')).Autopilot);
}

// A table of 100,000 entries is read in full.
TEST(SettingsJson, LargeFileIsRead) {
  std::string text = R"({"autopilot": false, "knownNetApps": {)";
  for (int i = 0; i < 100000; ++i) {
    if (i) text += ',';
    text += "\"app" + std::to_string(i) + ".exe\": true";
  }
  text += "}}";
  Settings s = settingsFromJson(text);
  EXPECT_FALSE(s.Autopilot);
  EXPECT_EQ(s.KnownNetApps.size(), 100000u);
}

// Invalid UTF-8 is written as U+FFFD (bytes EF BF BD) and comes back as that. The key with a
// broken byte still makes exactly one entry.
TEST(SettingsJson, InvalidUtf8InTextIsReplacedNotFatal) {
  Settings s;
  s.LastOllamaModel = "model\xff";
  s.KnownNetApps["bad\xc3.exe"] = true;
  std::string text = settingsText(s);
  ASSERT_FALSE(text.empty());
  Settings back = settingsFromJson(text);
  EXPECT_EQ(back.LastOllamaModel, "model\xef\xbf\xbd");
  EXPECT_EQ(back.KnownNetApps.size(), 1u);
}

}  // namespace
