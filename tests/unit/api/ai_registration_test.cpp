// Local AI reached through its registration: the "ollama.*" actions with good and bad
// input, the "vram" section, and Autopilot for Ollama on the real tick.
#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

#include "api/actions.h"
#include "api/ai_registration.h"
#include "api/ai_state.h"
#include "api/boost_state.h"
#include "ai/model_fit.h"
#include "api/state.h"
#include "fakes/fake_ollama_programs.h"
#include "fakes/fake_ollama_server.h"
#include "fakes/fake_user_environment.h"
#include "unit/app/app_rig.h"
#include "util/strings.h"

namespace {

using namespace std::chrono_literals;
using util::json;
using fakes::FakeOllamaServer;
constexpr int64_t kGiB = int64_t(1) << 30;

// Waits up to a minute for the condition; true when it came.
template <class F>
bool eventually(F f) {
  const auto end = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < end) {
    if (f()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

// The fake environment and program finder are allocated here and handed to the platform's owning
// pointers in the constructor; the raw pointers stay so tests can inspect them. The app is rebuilt
// with newApp so that it talks to the fake Ollama server. The AI registration is added to the
// server's subsystems, which is what makes the ollama actions and the vram state section exist.
struct AiRig {
  FakeOllamaServer ollamaServer;
  apprig::AppRig rig;
  fakes::FakeUserEnvironment* env = new fakes::FakeUserEnvironment;
  fakes::FakeOllamaPrograms* programs = new fakes::FakeOllamaPrograms;
  api::Server server{rig.platform, apitest::kToken, 47820};
  util::Subsystems mine;

  AiRig() {
    rig.platform.http = os::makeHttpClient();
    rig.platform.userEnvironment.reset(env);
    rig.platform.ollamaPrograms.reset(programs);
    env->homeFolder = "/nonexistent-home";
    rig.a = app::newApp(rig.platform, rig.clock, boosting::windowsNameTables(),
                        ollamaServer.address());
    rig.a->ollama->onLastModel = [](const std::string&) {};
    server.app = rig.a.get();
    server.subsystems = &mine;
    mine.add(api::aiRegistration(server));
  }
  api::ActionReply act(json body) { return api::action(server, body); }
};

// Every malformed settings value, including a 1 MiB string and a keep-alive carrying a newline,
// gives "Bad settings" before any effect. Nothing is written, nothing is stopped, manual mode is
// not taken, and nothing is logged.
TEST(OllamaActions, BadSettingsWriteNothingAndRestartNothing) {
  AiRig r;
  r.rig.a->ollama->poll();
  const std::string big(1 << 20, 'x');
  const json bodies[] = {
      {{"action", "ollama.apply"}},
      {{"action", "ollama.apply"}, {"settings", nullptr}},
      {{"action", "ollama.apply"}, {"settings", "30m"}},
      {{"action", "ollama.apply"}, {"settings", json::array()}},
      {{"action", "ollama.apply"}, {"settings", big}},
      {{"action", "ollama.apply"}, {"settings", {{"flashAttention", "yes"}}}},
      {{"action", "ollama.apply"}, {"settings", {{"contextLength", 8192.5}}}},
      {{"action", "ollama.apply"}, {"settings", {{"contextLength", 1e20}}}},
      {{"action", "ollama.apply"}, {"settings", {{"keepAlive", big}}}},
      {{"action", "ollama.apply"}, {"settings", {{"keepAlive", "5m\nOLLAMA_HOST=0.0.0.0"}}}},
  };
  for (const auto& b : bodies) {
    auto reply = r.act(b);
    EXPECT_FALSE(reply.ok) << b.dump().substr(0, 80);
    EXPECT_EQ(reply.message, "Bad settings") << b.dump().substr(0, 80);
  }
  EXPECT_EQ(r.env->writes, 0);
  EXPECT_EQ(r.programs->stops, 0);
  EXPECT_FALSE(r.rig.settings().OllamaManual);
  EXPECT_TRUE(r.rig.logTexts().empty());
}

// A good apply replies at once, takes manual control and logs the restart. The write and the
// relaunch happen afterwards, so the test waits for the start and then for Restarting to clear.
TEST(OllamaActions, ApplyWritesRestartsAndTakesTheSettingsOver) {
  AiRig r;
  r.rig.a->ollama->poll();
  ASSERT_TRUE(r.rig.a->ollama->snapshot().Running);
  auto reply = r.act({{"action", "ollama.apply"},
                      {"settings", {{"keepAlive", "2h"}, {"oneModel", true}, {"contextLength", 8192}}}});
  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(reply.message, "");
  EXPECT_TRUE(r.rig.settings().OllamaManual);
  EXPECT_EQ(r.rig.logTexts().front(), "wand Ollama speed settings changed – restarting Ollama");
  ASSERT_TRUE(eventually([&] { return !r.programs->starts.empty(); }));
  EXPECT_EQ(r.env->values["OLLAMA_KEEP_ALIVE"], "2h");
  EXPECT_EQ(r.env->values["OLLAMA_CONTEXT_LENGTH"], "8192");
  EXPECT_EQ(r.programs->starts[0].args, std::vector<std::string>{"serve"});
  ASSERT_TRUE(eventually([&] { return !r.rig.a->ollama->snapshot().Restarting; }));

  // Handing back to Autopilot.
  {
    // tuneChecked is set under the app's lock, so the check below shows that ollama.auto cleared
    // it.
    std::lock_guard lock(r.rig.a->mu);
    r.rig.a->tuneChecked = r.rig.clock.monotonic();
  }
  EXPECT_TRUE(r.act({{"action", "ollama.auto"}}).ok);
  EXPECT_FALSE(r.rig.settings().OllamaManual);
  EXPECT_FALSE(r.rig.a->tuneChecked);
  EXPECT_EQ(r.rig.logTexts().front(), "wand Autopilot handles Ollama's speed settings again");
}

// An empty, null, numeric or array model still replies ok but sends nothing. The named unload must
// then be the only generate request so far. The test adds a preload and a prompt, making 3.
TEST(OllamaActions, TestAndUnloadSendNothingWithoutAModel) {
  AiRig r;
  for (const char* action : {"ollama.test", "ollama.unload"}) {
    for (json model : {json(""), json(nullptr), json(5), json::array()}) {
      auto reply = r.act({{"action", action}, {"model", model}});
      EXPECT_TRUE(reply.ok);
      EXPECT_EQ(reply.message, "");
    }
  }
  // A named model is sent (the proof that the empty ones would have been seen).
  EXPECT_TRUE(r.act({{"action", "ollama.unload"}, {"model", "llama3.1:8b"}}).ok);
  ASSERT_TRUE(eventually([&] { return r.ollamaServer.count("/api/generate") == 1; }));
  EXPECT_EQ(json::parse(r.ollamaServer.requests().back().body),
            (json{{"model", "llama3.1:8b"}, {"keep_alive", 0}}));
  EXPECT_TRUE(r.act({{"action", "ollama.test"}, {"model", "llama3.1:8b"}}).ok);
  ASSERT_TRUE(eventually([&] { return r.rig.a->ollama->snapshot().LastTest != nullptr; }));
  EXPECT_EQ(r.ollamaServer.count("/api/generate"), 3);
}

// Three installed models are judged against the memory budget, and the 40 GiB model is judged too
// big.
TEST(VramSection, ModelsWithVerdictsAndTheBudget) {
  AiRig r;
  r.ollamaServer.installed(FakeOllamaServer::tagModel("llama3.1:8b", 4920733696, "8.0B", "Q4_K_M") +
                           "," + FakeOllamaServer::tagModel("big:70b", 40 * kGiB, "70.6B", "Q4_0") +
                           "," + FakeOllamaServer::tagModel("noparams", 2 * kGiB, "", ""));
  r.rig.a->ollama->poll();
  const json doc = api::state(r.server, "vram");
  ASSERT_TRUE(doc.contains("vram"));
  const json& v = doc["vram"];
  std::vector<std::string> keys;
  for (const auto& [k, _] : v.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"autoText", "autopilot", "budget", "contextK",
                                            "dedicated", "gpus", "lastAction", "loaded", "models",
                                            "ollamaRunning", "users"}));
  EXPECT_EQ(v["contextK"], 4);  // nothing applied: 4096
  EXPECT_EQ(v["dedicated"], false);
  EXPECT_EQ(v["ollamaRunning"], true);
  EXPECT_EQ(v["lastAction"], "");
  ASSERT_EQ(v["models"].size(), 3u);
  EXPECT_EQ(v["models"][0]["name"], "big:70b");
  EXPECT_EQ(v["models"][0]["verdict"]["key"], "toobig");
  EXPECT_EQ(v["models"][1]["name"], "llama3.1:8b");
  // The expected need is the model file in GiB (about 4.58) plus the KV cache for a 4096 context
  // plus the fixed 0.6, shown with one decimal.
  const double need = 4920733696.0 / double(kGiB) + ai::kvCacheGB(4096, false, 8) + 0.6;
  EXPECT_EQ(v["models"][1]["detail"],
            util::format("Ollama · 8B · Q4_K_M · needs ~%.1f GB", need));
  // The model with no parameter count or quant leaves those parts out of its detail text.
  EXPECT_EQ(v["models"][2]["detail"].get<std::string>().rfind("Ollama · needs ~", 0), 0u);
  EXPECT_EQ(v["autoText"].get<std::string>().find("in memory") != std::string::npos, true);
}

// Up to three decimals are kept and trailing zeros are dropped, so 1.23456 becomes 1.235 and 70
// stays 70.
TEST(VramSection, ParameterCountsAreShortNumbers) {
  struct Case {
    double b;
    const char* text;
  } cases[] = {{7.6, "7.6"}, {70, "70"}, {0.5, "0.5"}, {8.03, "8.03"}, {70.55, "70.55"},
               {1.23456, "1.235"}, {405, "405"}, {12345, "12345"}};
  for (const auto& c : cases) EXPECT_EQ(api::paramsText(c.b), c.text) << c.b;
}

// Manual mode keeps speed tuning out of the way. Memory is 95% loaded, with 1 GiB of 16 GiB free,
// while a game process runs at load 60.
TEST(OllamaOnTheTick, AutopilotRunsEveryThirdTickAndAnUnloadCountsAsFreedMemory) {
  AiRig r;
  r.ollamaServer.loaded(FakeOllamaServer::psModel("llama3.1:8b", 5 * kGiB, 5 * kGiB));
  app::withSettings([](app::Settings& s) { s.OllamaManual = true; });  // no tuning in the way
  r.rig.a->ollama->poll();
  r.rig.counters->next.memoryOk = true;
  r.rig.counters->next.memory.MemoryLoad = 95;
  r.rig.counters->next.memory.TotalPhys = 16 * kGiB;
  r.rig.counters->next.memory.AvailPhys = kGiB;
  r.rig.start(300, "game.exe");
  r.rig.load(300, 60);
  r.rig.ticks(2);
  int idle = r.rig.a->ollamaIdleFor;
  EXPECT_EQ(idle, 0);  // ticks 1 and 2
  r.rig.tick();        // tick 3
  EXPECT_EQ(r.rig.a->ollamaIdleFor, 3);
  r.rig.ticks(2);
  EXPECT_EQ(r.rig.a->ollamaIdleFor, 3);
  // 60 idle seconds: the model goes for the busy game that is short of memory.
  r.rig.ticks(3 * 19 + 1);
  const auto lines = r.rig.logTexts();
  ASSERT_TRUE(eventually([&] { return r.ollamaServer.count("/api/generate") == 1; }))
      << ::testing::PrintToString(lines);
  EXPECT_EQ(json::parse(r.ollamaServer.requests().back().body),
            (json{{"model", "llama3.1:8b"}, {"keep_alive", 0}}));
  bool unloaded = false;
  // The log line must begin with the model and its 5.0 GB size; the reason text after the dash is
  // not checked.
  for (const auto& l : lines) unloaded |= l.rfind("eject Unloaded llama3.1:8b (5.0 GB) – ", 0) == 0;
  EXPECT_TRUE(unloaded);
  // The unload finishes on another thread, so the freed 5.0 GB reaches the day's stats only after
  // a wait.
  ASSERT_TRUE(eventually([&] { return r.rig.settings().Stats.MemoryFreed == 5.0; }));
  EXPECT_EQ(r.rig.settings().Stats.Day, util::dateText(r.rig.clock.localNow()));
}

}  // namespace
