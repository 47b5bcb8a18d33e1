// "routine.answer" through the program's dispatcher: only ids of the four routine forms are
// stored, and every answer gets the same reply.
#include <gtest/gtest.h>

#include "api/actions.h"
#include "settings/settings_store.h"
#include "unit/api/test_server.h"
#include "unit/app/settings_samples.h"

namespace {

using util::json;

// Each test gets its own settings store in a temporary folder, installed as the process-wide store
// for the fixture's lifetime.
class RoutineAnswerTest : public ::testing::Test {
 protected:
  RoutineAnswerTest() : store(folder.str()) {
    app::useSettingsStore(&store);
    // Counting calls of the hook lets a refused id be shown to write nothing, since those cases
    // expect zero.
    store.betweenWriteAndReplace = [this] { ++writes; };
  }
  // Uninstalling in the destructor body runs before the members are destroyed, so the global
  // pointer never outlives the store.
  ~RoutineAnswerTest() override { app::useSettingsStore(nullptr); }

  settings_samples::TempFolder folder;
  app::SettingsStore store;
  apitest::TestServer ts;
  int writes = 0;
};

TEST_F(RoutineAnswerTest, StoresAnswersOnlyForRoutineIds) {
  const std::string on = "Routine on – Autopilot does it from now on.";
  const std::string off = "Routine turned off.";
  // Exactly 1,024 characters: 6 for "boost:" plus 1,018 'a's. The case with one more character is
  // refused.
  const std::string longest = "boost:" + std::string(1024 - 6, 'a');
  struct Case {
    const char* what;
    json body;
    const char* reply;
    // The single id and answer expected in Decisions, or empty when the id must be refused and
    // nothing written.
    std::optional<std::pair<std::string, bool>> stored;
  } cases[] = {
      {"yes",
       {{"id", "boost:blender.exe"}, {"yes", true}},
       "on",
       std::pair{std::string("boost:blender.exe"), true}},
      {"no",
       {{"id", "vram:llama3:8b"}, {"yes", false}},
       "off",
       std::pair{std::string("vram:llama3:8b"), false}},
      {"yes as the text \"true\" turns it off",
       {{"id", "disk:weekly"}, {"yes", "true"}},
       "off",
       std::pair{std::string("disk:weekly"), false}},
      {"yes as 1",
       {{"id", "network:unusual"}, {"yes", 1}},
       "off",
       std::pair{std::string("network:unusual"), false}},
      {"yes missing", {{"id", "boost:x"}}, "off", std::pair{std::string("boost:x"), false}},
      {"1,024 bytes", {{"id", longest}, {"yes", true}}, "on", std::pair{longest, true}},
      {"id missing", {{"yes", true}}, "on", {}},
      {"id a number", {{"id", 5}, {"yes", true}}, "on", {}},
      {"id a list", {{"id", json::array({"boost:x"})}, {"yes", true}}, "on", {}},
      {"id null", {{"id", nullptr}, {"yes", false}}, "off", {}},
      {"100,000 characters",
       {{"id", "boost:" + std::string(100000 - 6, 'a')}, {"yes", true}},
       "on",
       {}},
      {"1,025 bytes", {{"id", longest + "a"}, {"yes", true}}, "on", {}},
      {"no routine form", {{"id", "banana"}, {"yes", true}}, "on", {}},
      {"a prefix alone", {{"id", "boost:"}, {"yes", true}}, "on", {}},
      {"another disk routine", {{"id", "disk:daily"}, {"yes", true}}, "on", {}},
      {"capital letters", {{"id", "Boost:x"}, {"yes", true}}, "on", {}},
      {"empty", {{"id", ""}, {"yes", true}}, "on", {}},
  };
  for (const Case& c : cases) {
    // Each case starts with no Routines record and a zero write count, so the only decision seen
    // is this case's own.
    app::withSettings([](app::Settings& s) { s.Routines.reset(); });
    writes = 0;
    json body = c.body;
    body["action"] = "routine.answer";
    const api::ActionReply r = api::action(ts.server, body);
    EXPECT_TRUE(r.ok) << c.what;
    // The reply depends only on yes: only a JSON true gives the on text, even for refused ids. The
    // string "true", 1, false or a missing yes give the off text.
    EXPECT_EQ(r.message, std::string(c.reply) == "on" ? on : off) << c.what;
    const app::Settings s = app::getSettings();
    // A refused id leaves Routines unset and the store unwritten.
    if (!c.stored) {
      EXPECT_FALSE(s.Routines) << c.what;
      EXPECT_EQ(writes, 0) << c.what;
      continue;
    }
    ASSERT_TRUE(s.Routines) << c.what;
    // Decisions must hold exactly this one entry, and its value follows the reply, so "yes":"true"
    // is stored as false.
    EXPECT_EQ(*s.Routines->Decisions,
              (std::map<std::string, bool>{{c.stored->first, c.stored->second}}))
        << c.what;
  }
}

}  // namespace
