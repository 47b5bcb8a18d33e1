/*
 * Checks how Ollama speed settings become named environment values and are read back, how JSON
 * settings are validated, how a server environment is built, and how the client applies settings
 * and restarts Ollama. settingsChanges gives one entry per variable, carrying either a value to
 * set or none to delete. settingsFromValues reads the variables back through a lookup callback,
 * and stored() plus the map lookups join the two directions. The apply and restart tests use a Rig
 * whose fake user environment starts with stored Ollama values and whose fake program finder
 * records each stop and start.
 */
#include "ai/ollama_settings.h"

#include <gtest/gtest.h>

#include <map>

#include "ai/ollama.h"
#include "fakes/fake_ollama_programs.h"
#include "fakes/fake_ollama_server.h"
#include "fakes/fake_user_environment.h"
#include "fakes/manual_clock.h"

namespace {

using namespace std::chrono_literals;
using Values = std::map<std::string, std::string>;

// Keeps only the entries that would be written. Entries with no value mean deletion and are
// skipped, so default settings give an empty map.
Values stored(const ai::OllamaSettings& s) {
  Values v;
  for (const auto& c : ai::settingsChanges(s))
    if (c.value) v[c.name] = *c.value;
  return v;
}

// OllamaSettings fields are, in order: keep-alive text, flash attention, smaller cache, one model,
// context length. OneModel writes both OLLAMA_MAX_LOADED_MODELS and OLLAMA_NUM_PARALLEL as "1".
// SmallerCache writes q8_0 and also forces flash attention on. A context of 0 or below is not
// written and reads back as 0, as -5 does in the last case.
TEST(OllamaSettingsValues, WrittenAndReadBack) {
  struct Case {
    ai::OllamaSettings s;
    Values want;
    ai::OllamaSettings back;
  } cases[] = {
      {{}, {}, {}},
      {{"30m", true, true, true, 8192},
       {{"OLLAMA_KEEP_ALIVE", "30m"},
        {"OLLAMA_FLASH_ATTENTION", "1"},
        {"OLLAMA_KV_CACHE_TYPE", "q8_0"},
        {"OLLAMA_MAX_LOADED_MODELS", "1"},
        {"OLLAMA_NUM_PARALLEL", "1"},
        {"OLLAMA_CONTEXT_LENGTH", "8192"}},
       {"30m", true, true, true, 8192}},
      // The smaller cache needs flash attention: it is written, and read back as on.
      {{"", false, true, false, 0},
       {{"OLLAMA_FLASH_ATTENTION", "1"}, {"OLLAMA_KV_CACHE_TYPE", "q8_0"}},
       {"", true, true, false, 0}},
      {{"-1", false, false, true, -5},
       {{"OLLAMA_KEEP_ALIVE", "-1"}, {"OLLAMA_MAX_LOADED_MODELS", "1"}, {"OLLAMA_NUM_PARALLEL", "1"}},
       {"-1", false, false, true, 0}},
  };
  for (const auto& c : cases) {
    Values v = stored(c.s);
    EXPECT_EQ(v, c.want);
    // The lookup answers from the map just written, so a name that is absent comes back as
    // nullopt, the same as a deleted variable.
    auto back = ai::settingsFromValues([&](const std::string& n) -> std::optional<std::string> {
      auto it = v.find(n);
      if (it == v.end()) return std::nullopt;
      return it->second;
    });
    EXPECT_EQ(back, c.back);
  }
  // Every value is named, in the fixed order, whether set or deleted.
  std::vector<std::string> order;
  // Default settings give all six names with no value, so applying them deletes every one of these
  // variables.
  for (const auto& c : ai::settingsChanges({})) {
    order.push_back(c.name);
    EXPECT_FALSE(c.value);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"OLLAMA_KEEP_ALIVE", "OLLAMA_FLASH_ATTENTION",
                                             "OLLAMA_KV_CACHE_TYPE", "OLLAMA_MAX_LOADED_MODELS",
                                             "OLLAMA_NUM_PARALLEL", "OLLAMA_CONTEXT_LENGTH"}));
}

// Flash attention needs exactly "1", so "true" reads as off. The cache type matches q8_0 in any
// case. OneModel follows only OLLAMA_MAX_LOADED_MODELS being "1". A non-numeric context reads as
// 0.
TEST(OllamaSettingsValues, ReadBackIsStrict) {
  Values v = {{"OLLAMA_FLASH_ATTENTION", "true"},
              {"OLLAMA_KV_CACHE_TYPE", "Q8_0"},
              {"OLLAMA_MAX_LOADED_MODELS", "2"},
              {"OLLAMA_NUM_PARALLEL", "1"},
              {"OLLAMA_CONTEXT_LENGTH", "lots"}};
  auto s = ai::settingsFromValues([&](const std::string& n) -> std::optional<std::string> {
    auto it = v.find(n);
    if (it == v.end()) return std::nullopt;
    return it->second;
  });
  EXPECT_FALSE(s.FlashAttention);
  EXPECT_TRUE(s.SmallerCache);  // any case
  EXPECT_FALSE(s.OneModel);     // NUM_PARALLEL is never read
  EXPECT_EQ(s.ContextLength, 0);
}

// One field of the wrong JSON type rejects the whole object, while unknown keys are ignored.
// contextLength must be a whole number from 0 to 1048576. keepAlive must be text of at most 32
// characters, with no newline or NUL and no upper-case unit as in "30M". Anything that is not an
// object is rejected.
TEST(OllamaSettingsDecode, AcceptsOnlyExactTypes) {
  struct Case {
    const char* json;
    bool ok;
  } cases[] = {
      {R"({"keepAlive":"30m","flashAttention":true,"smallerCache":false,"oneModel":true,"contextLength":8192})", true},
      {R"({})", true},
      {R"({"keepAlive":"","contextLength":0,"other":"ignored"})", true},
      {R"({"keepAlive":"2h","contextLength":1048576})", true},
      {R"({"flashAttention":"yes"})", false},
      {R"({"contextLength":8192.5})", false},
      {R"({"contextLength":1e20})", false},
      {R"({"contextLength":-1})", false},
      {R"({"contextLength":1048577})", false},
      {R"({"contextLength":"8192"})", false},
      {R"({"keepAlive":5})", false},
      {R"({"keepAlive":"30m\nOLLAMA_HOST=0.0.0.0"})", false},
      {R"({"keepAlive":"30m\u0000X=1"})", false},
      {R"({"keepAlive":"30M"})", false},
      {R"({"keepAlive":"123456789012345678901234567890123"})", false},
      {R"({"keepAlive":"12345678901234567890123456789012"})", true},
      {R"("settings")", false},
      {R"(null)", false},
      {R"([1,2])", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ai::decodeOllamaSettings(util::json::parse(c.json)).has_value(), c.ok) << c.json;
  auto s = ai::decodeOllamaSettings(util::json::parse(cases[0].json));
  ASSERT_TRUE(s);
  EXPECT_EQ(*s, (ai::OllamaSettings{"30m", true, false, true, 8192}));
  // A 1 MiB string is not an object, so it fails like any other non-object.
  EXPECT_FALSE(ai::decodeOllamaSettings(std::string(1 << 20, 'x')).has_value());
}

// From the inherited list, PATH and HOME stay in front, OLLAMA_DEBUG and the old OLLAMA_KEEP_ALIVE
// are dropped, and the six settings follow. The differently cased host and models entries and
// OLLAMA_ORIGINS are kept after them. The models folder passed in is appended last as
// OLLAMA_MODELS.
TEST(OllamaEnvironment, SettingsReplaceInheritedOllamaValuesButTheUsersFoldersSurvive) {
  std::vector<std::string> own = {"PATH=/usr/bin",       "OLLAMA_DEBUG=1",
                                  "ollama_host=127.0.0.1:9999", "HOME=/home/u",
                                  "OLLAMA_KEEP_ALIVE=5m", "Ollama_Models=/models/old",
                                  "OLLAMA_ORIGINS=*"};
  auto env = ai::ollamaEnv({"30m", false, true, true, 16384}, own, std::string("/models/new"));
  EXPECT_EQ(env, (std::vector<std::string>{
                     "PATH=/usr/bin", "HOME=/home/u", "OLLAMA_KEEP_ALIVE=30m",
                     "OLLAMA_FLASH_ATTENTION=1", "OLLAMA_KV_CACHE_TYPE=q8_0",
                     "OLLAMA_MAX_LOADED_MODELS=1", "OLLAMA_NUM_PARALLEL=1",
                     "OLLAMA_CONTEXT_LENGTH=16384", "ollama_host=127.0.0.1:9999",
                     "Ollama_Models=/models/old", "OLLAMA_ORIGINS=*", "OLLAMA_MODELS=/models/new"}));
  // Default settings and an empty folder add nothing. OLLAMA_DEBUG is still dropped, and no
  // OLLAMA_MODELS entry appears.
  auto plain = ai::ollamaEnv({}, {"A=1", "OLLAMA_DEBUG=1"}, std::string());
  EXPECT_EQ(plain, (std::vector<std::string>{"A=1"}));
}

// The stored user values give the client its starting Applied settings (keep-alive 1h, context
// 4096) and a models folder, and OTHER shows that unrelated values survive. The process list is
// the environment a restarted server inherits before the settings are added.
struct Rig {
  fakes::FakeOllamaServer server;
  std::unique_ptr<os::HttpClient> http = os::makeHttpClient();
  fakes::FakeUserEnvironment env;
  fakes::FakeOllamaPrograms programs;
  fakes::ManualClock clock;
  std::unique_ptr<ai::Ollama> ollama;
  Rig() {
    env.values = {{"OLLAMA_KEEP_ALIVE", "1h"}, {"OLLAMA_CONTEXT_LENGTH", "4096"},
                  {"OLLAMA_MODELS", "/srv/models"}, {"OTHER", "kept"}};
    env.process = {"PATH=/bin", "OLLAMA_DEBUG=2"};
    ollama = std::make_unique<ai::Ollama>(*http, env, programs, clock, server.address());
    // A do-nothing callback, since these tests never look at last models.
    ollama->onLastModel = [](const std::string&) {};
  }
};

// With the server down after a poll, apply with restart requested writes the user values and
// announces the change once, but never stops or starts a program. Only the settings variables
// change; OLLAMA_MODELS and OTHER are left as they were.
TEST(OllamaApply, StartsFromTheStoredSettingsAndWritesWithoutRestartingAStoppedOllama) {
  Rig r;
  EXPECT_EQ(r.ollama->snapshot().Applied, (ai::OllamaSettings{"1h", false, false, false, 4096}));
  r.server.mode("/api/version", fakes::FakeOllamaServer::Mode::down);
  r.ollama->poll();
  const ai::OllamaSettings s{"", true, false, true, 0};
  r.ollama->apply(s, true);
  EXPECT_EQ(r.ollama->snapshot().Applied, s);
  EXPECT_EQ(r.env.values, (std::map<std::string, std::string>{{"OLLAMA_FLASH_ATTENTION", "1"},
                                                              {"OLLAMA_MAX_LOADED_MODELS", "1"},
                                                              {"OLLAMA_NUM_PARALLEL", "1"},
                                                              {"OLLAMA_MODELS", "/srv/models"},
                                                              {"OTHER", "kept"}}));
  EXPECT_EQ(r.env.announcements, 1);
  EXPECT_EQ(r.programs.stops, 0);
  EXPECT_TRUE(r.programs.starts.empty());
}

// An Ollama started as a plain server is relaunched with "serve". When the finder reports a tray
// application, that is launched instead, windowed and with no arguments. When the running Ollama
// is not ours, a stop is still requested but nothing is started. Restarting is false again once
// apply returns.
TEST(OllamaRestart, ReplacesTheServerWithTheBuiltEnvironmentAndPollsWhenItAnswers) {
  struct Case {
    const char* what;
    std::string trayApp;
    bool ours;
    size_t starts;
    std::vector<std::string> args;
    bool windowed;
  } cases[] = {
      {"the server", "", true, 1, {"serve"}, false},
      {"the tray application first", "/opt/ollama/ollama app.exe", true, 1, {}, true},
      {"a system service is left alone", "", false, 0, {}, false},
  };
  for (const auto& c : cases) {
    Rig r;
    r.programs.trayApp = c.trayApp;
    r.programs.oursRunning = c.ours;
    r.ollama->poll();
    ASSERT_TRUE(r.ollama->snapshot().Running);
    bool restartingSeen = false;
    // Captures Restarting at the moment of the start, since it is already false by the time apply
    // returns.
    r.programs.onStart = [&] { restartingSeen = r.ollama->snapshot().Restarting; };
    const int versionsBefore = r.server.count("/api/version");
    r.ollama->apply({"30m", true, true, true, 8192}, true);
    EXPECT_EQ(r.programs.stops, 1) << c.what;
    ASSERT_EQ(r.programs.starts.size(), c.starts) << c.what;
    EXPECT_FALSE(r.ollama->snapshot().Restarting) << c.what;
    if (!c.starts) continue;
    const auto& st = r.programs.starts[0];
    EXPECT_EQ(st.path, c.trayApp.empty() ? r.programs.server : c.trayApp) << c.what;
    EXPECT_EQ(st.args, c.args) << c.what;
    EXPECT_EQ(st.windowed, c.windowed) << c.what;
    EXPECT_TRUE(restartingSeen) << c.what;
    // The new environment keeps PATH, drops OLLAMA_DEBUG=2, adds the settings, and ends with the
    // stored models folder.
    EXPECT_EQ(st.environment,
              (std::vector<std::string>{"PATH=/bin", "OLLAMA_KEEP_ALIVE=30m",
                                        "OLLAMA_FLASH_ATTENTION=1", "OLLAMA_KV_CACHE_TYPE=q8_0",
                                        "OLLAMA_MAX_LOADED_MODELS=1", "OLLAMA_NUM_PARALLEL=1",
                                        "OLLAMA_CONTEXT_LENGTH=8192", "OLLAMA_MODELS=/srv/models"}));
    // One version query found it answering, then one poll.
    EXPECT_EQ(r.server.count("/api/version"), versionsBefore + 2) << c.what;
  }
}

// With nothing answering, the manual clock moves 1.5 s plus 30 half-second waits, 16.5 s in all.
// There are 31 version queries: the earlier poll's one plus 30 tries.
TEST(OllamaRestart, GivesUpAfterThirtyTriesWhenNothingAnswers) {
  Rig r;
  r.ollama->poll();
  r.server.mode("/api/version", fakes::FakeOllamaServer::Mode::down);
  const auto before = r.clock.monotonic();
  r.ollama->restart({});
  EXPECT_EQ(r.programs.starts.size(), 1u);
  EXPECT_EQ(r.server.count("/api/version"), 1 + 30);
  EXPECT_EQ(r.clock.monotonic() - before, 1500ms + 30 * 500ms);
  EXPECT_FALSE(r.ollama->snapshot().Restarting);
  EXPECT_TRUE(r.ollama->snapshot().Running);  // no poll ran: the next one tells the truth
}

// With no server path found, the old Ollama is still stopped but nothing is launched.
TEST(OllamaRestart, NothingStartedWhenNoProgramIsFound) {
  Rig r;
  r.programs.server.clear();
  r.ollama->restart({});
  EXPECT_EQ(r.programs.stops, 1);
  EXPECT_TRUE(r.programs.starts.empty());
}

}  // namespace
