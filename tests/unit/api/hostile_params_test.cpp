// Every action with parameters that are missing, null, of the wrong type, huge, or hostile:
// each answers as specified and changes nothing.
#include <gtest/gtest.h>

#include "api/actions.h"
#include "api/app_actions.h"
#include "settings/settings_json.h"
#include "fakes/fake_start_entry.h"
#include "fakes/fake_programs.h"
#include "fakes/fake_shell.h"
#include "learn/app_prefs.h"
#include "unit/app/app_rig.h"

namespace {

using util::json;

// The values a parameter may arrive as, none of them a valid one; "" marks a missing key.
std::vector<std::pair<std::string, json>> hostileValues() {
  // Each value is sent in turn as the one parameter under test, and body() leaves the key out for
  // "missing". The NUL case is built with its length, 18, so the NUL and the text after it stay in
  // the string.
  return {
      {"missing", json()},
      {"null", json(nullptr)},
      {"zero", json(0)},
      {"number", json(42.5)},
      {"huge number", json(1e308)},
      {"negative", json(-1)},
      {"number as text", json("42")},
      {"boolean", json(true)},
      {"array", json::array({"chrome.exe"})},
      {"object", json({{"key", "chrome.exe"}})},
      {"1 MB text", json(std::string(1 << 20, 'x'))},
      {"NUL inside", json(std::string("chrome.exe\0--force", 18))},
      {"dot dots", json("../../../../../../../../../../etc/passwd\\..\\..\\Windows")},
      {"option", json("--help")},
  };
}

// Starts from extra so a test's fixed parameters stay, then sets the action and, unless the kind
// is "missing", the parameter; action is set last, so extra can't override it.
json body(const char* action, const char* param, const std::string& kind, const json& value,
          json extra = json::object()) {
  json b = std::move(extra);
  b["action"] = action;
  if (kind != "missing") b[param] = value;
  return b;
}

class HostileParamsTest : public ::testing::Test {
 protected:
  // Autopilot is turned off, and a process is started and given load over two ticks, with a stored
  // preference for it, so the actions have a running app and a preference to act on.
  HostileParamsTest() {
    app::withSettings([](app::Settings& s) { s.Autopilot = false; });
    // ts.platform takes ownership of the fakes; the raw pointers stay valid while ts lives and let
    // snapshot count their calls.
    shell = new fakes::FakeShell;
    programs = new fakes::FakePrograms;
    ts.platform.shell.reset(shell);
    ts.platform.programs.reset(programs);
    ts.platform.startEntry = std::make_unique<fakes::FakeStartEntry>();
    ts.server.app = rig.a.get();
    // An action that tried to quit would fail the test.
    ts.server.quit = [] { FAIL() << "nothing here may quit"; };
    rig.start(10, "chrome.exe");
    rig.tick();
    rig.load(10, 40);
    rig.tick();
    learn::setAppPref(rig.clock, "chrome.exe", "Chrome", [](app::AppPrefs& p) { p.PowerMode = false; });
  }

  // Everything an action could change.
  std::string snapshot() {
    // Joins into one string the settings text, the target key or "-", the manual and boost flags,
    // the workload choice, the activity count and the shell and program call counts; equal strings
    // before and after an action mean it changed none of these.
    const app::App& a = *rig.a;
    std::string s = app::settingsText(app::getSettings());
    s += "|" + (a.target ? a.target->Key : std::string("-"));
    s += "|" + std::to_string(a.targetManual) + std::to_string(a.boostActive) + a.workloadChoice;
    s += "|" + std::to_string(a.activity.size());
    s += "|" + std::to_string(shell->calls().size()) + "|" + std::to_string(programs->calls().size());
    return s;
  }

  // Sends the action once per hostile value and expects the same ok and message each time, with
  // the snapshot unchanged; skip drops a kind that is a valid value for that parameter, such as a
  // boolean for the switch settings.
  void expectEveryValue(const char* action, const char* param, bool ok, const std::string& message,
                        json extra = json::object(), const std::string& skip = "") {
    for (const auto& [kind, value] : hostileValues()) {
      if (kind == skip) continue;
      const std::string before = snapshot();
      const api::ActionReply r = api::action(ts.server, body(action, param, kind, value, extra));
      EXPECT_EQ(r.ok, ok) << action << " " << param << ": " << kind;
      EXPECT_EQ(r.message, message) << action << " " << param << ": " << kind;
      EXPECT_EQ(snapshot(), before) << action << " " << param << ": " << kind;
    }
  }

  apprig::AppRig rig;
  apitest::TestServer ts;
  fakes::FakeShell* shell;
  fakes::FakePrograms* programs;
};

TEST_F(HostileParamsTest, TargetAndWorkloadChangeNothing) {
  ASSERT_FALSE(rig.a->targetManual);
  expectEveryValue("target.choose", "key", true, "");
  expectEveryValue("workload.set", "value", true, "");
}

TEST_F(HostileParamsTest, SettingsRefuseOrIgnoreAndChangeNothing) {
  // With the value true a hostile key is accepted without a message, but with the text "true" the
  // value is refused whatever the key is.
  expectEveryValue("setting.set", "key", true, "", {{"value", true}});
  expectEveryValue("setting.set", "key", false, "Bad value", {{"value", "true"}});
  for (const char* name : {"autopilot", "autoOff", "pauseHelpers", "keepAwake", "powerMode",
                           "gpuPreference", "netAlerts", "learnRestarts", "matchWallpaper"})
    expectEveryValue("setting.set", "value", false, "Bad value", {{"key", name}}, "boolean");
  // heatLimit takes only a number in its range, so every hostile value, 42.5 and 1e308 included,
  // gets the range text.
  expectEveryValue("setting.set", "value", false, "Pick between 70° and 105°", {{"key", "heatLimit"}});
  expectEveryValue("setting.set", "value", true, "", {{"key", "startWithWindows"}});
}

TEST_F(HostileParamsTest, LearningAppAndFileActionsChangeNothing) {
  expectEveryValue("learn.resetApp", "key", true, "Back to your usual settings for this app.");
  // No hostile id has a routine's form: the usual reply, nothing stored.
  expectEveryValue("routine.answer", "id", true, "Routine turned off.");
  expectEveryValue("routine.answer", "id", true, "Routine on – Autopilot does it from now on.",
                   {{"yes", true}});
  expectEveryValue("app.close", "key", false, "That app isn't running any more.");
  expectEveryValue("app.openSettings", "page", true, "");
#ifndef _WIN32
  // Off Windows the action refuses with this text, whatever the page.
  expectEveryValue("app.restartAdmin", "page", false, api::kNoElevatedRestart);
#endif
}

TEST_F(HostileParamsTest, RevealShowsNothingThatDoesNotExist) {
  for (const auto& [kind, value] : hostileValues()) {
    if (kind == "dot dots") continue;  // may exist from the working folder; see the reveal tests
    const std::string before = snapshot();
    const api::ActionReply r = api::action(ts.server, body("file.reveal", "path", kind, value));
    EXPECT_TRUE(r.ok) << kind;
    EXPECT_EQ(r.message, "") << kind;
    EXPECT_EQ(snapshot(), before) << kind;
  }
}

TEST_F(HostileParamsTest, ActionNamesThatAreNoNames) {
  for (const auto& [kind, value] : hostileValues()) {
    const std::string before = snapshot();
    // Here the hostile value is the action name itself, and none of the values names an action.
    const api::ActionReply r = api::action(ts.server, body("ignored", "action", kind, value));
    EXPECT_FALSE(r.ok) << kind;
    EXPECT_EQ(r.message, "Unknown action") << kind;
    EXPECT_EQ(snapshot(), before) << kind;
  }
  // Actions of features not built yet are unknown too.
  for (const char* name : {"app.installPC", "app.putOnStick",
                           "app.openFirewall", "net.blockApp",
                           "net.blockServer", "net.unblock"}) {
    const api::ActionReply r = api::action(ts.server, {{"action", name}});
    EXPECT_FALSE(r.ok) << name;
    EXPECT_EQ(r.message, "Unknown action") << name;
  }
}

}  // namespace
