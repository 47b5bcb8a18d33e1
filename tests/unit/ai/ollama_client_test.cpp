/*
 * Checks the Ollama client against a fake Ollama HTTP server, a fake program finder, a fake user
 * environment and a manually driven clock, all bundled in Rig. Poll tests set the fake server's
 * answers for /api/version, /api/ps and /api/tags, call poll(), and read the outcome through
 * snapshot(). Request tests read the server's request log to check the JSON bodies POSTed to
 * /api/generate. Speed tests drive measureSpeed(), which sends a preload and then a prompted
 * generate. GateClient holds the prompted request so a second measurement can be tried while the
 * first is still in flight.
 */
#include "ai/ollama.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

#include "fakes/fake_ollama_programs.h"
#include "fakes/fake_ollama_server.h"
#include "fakes/fake_user_environment.h"
#include "fakes/manual_clock.h"
#include "util/rfc3339.h"

namespace {

using namespace std::chrono_literals;
using fakes::FakeOllamaServer;
using Mode = FakeOllamaServer::Mode;

// Bytes per gibibyte. Sizes given as multiples of it come back as whole GB in the snapshot, so 6 *
// kGiB reads back as SizeGB 6.
constexpr int64_t kGiB = int64_t(1) << 30;

// Members are built in declaration order, so the server, the HTTP client and the fakes exist
// before the constructor builds ollama from them. ollama is declared last, so it is destroyed
// first, before the objects it was given.
struct Rig {
  FakeOllamaServer server;
  std::unique_ptr<os::HttpClient> http = os::makeHttpClient();
  fakes::FakeUserEnvironment env;
  fakes::FakeOllamaPrograms programs;
  fakes::ManualClock clock;
  std::vector<std::string> lastModels;
  std::unique_ptr<ai::Ollama> ollama;

  // A non-null client replaces the rig's own HTTP client, which lets a test wrap the real one (see
  // GateClient).
  explicit Rig(os::HttpClient* client = nullptr) {
    ollama = std::make_unique<ai::Ollama>(client ? *client : *http, env, programs, clock,
                                          server.address());
    // Records each model name the client reports as the last model, in order, so tests can check
    // both what was reported and how often.
    ollama->onLastModel = [this](const std::string& m) { lastModels.push_back(m); };
  }
};

// GPUShare is VRAM over size, so 3 GiB of 6 GiB gives 0.5. Parameter texts are read in billions:
// "8.0B" is 8, "135M" is 0.135, and an empty text gives 0.
TEST(OllamaPoll, ReadsVersionLoadedAndInstalledModels) {
  Rig r;
  r.server.loaded(FakeOllamaServer::psModel("llama3.1:8b", 6 * kGiB, 3 * kGiB) + "," +
                  FakeOllamaServer::psModel("qwen2.5:7b", 0, 0));
  r.server.installed(FakeOllamaServer::tagModel("llama3.1:8b", 4920733696, "8.0B", "Q4_K_M") + "," +
                     FakeOllamaServer::tagModel("tiny", 300000000, "135M", "F16") + "," +
                     FakeOllamaServer::tagModel("odd", 5, "", ""));
  r.ollama->poll();
  auto s = r.ollama->snapshot();
  EXPECT_TRUE(s.Running);
  EXPECT_TRUE(s.Installed);
  EXPECT_EQ(s.Version, "0.5.7");
  ASSERT_EQ(s.Loaded.size(), 2u);
  EXPECT_EQ(s.Loaded[0].Name, "llama3.1:8b");
  EXPECT_DOUBLE_EQ(s.Loaded[0].SizeGB, 6);
  EXPECT_DOUBLE_EQ(s.Loaded[0].GPUShare, 0.5);
  EXPECT_DOUBLE_EQ(s.Loaded[1].GPUShare, 0);  // size 0: no division
  ASSERT_EQ(s.Models.size(), 3u);
  EXPECT_EQ(s.Models[0].Bytes, 4920733696);
  EXPECT_DOUBLE_EQ(s.Models[0].ParamsB, 8);
  EXPECT_EQ(s.Models[0].Quant, "Q4_K_M");
  EXPECT_DOUBLE_EQ(s.Models[1].ParamsB, 0.135);
  EXPECT_DOUBLE_EQ(s.Models[2].ParamsB, 0);
  // The last model is the first one listed.
  EXPECT_EQ(r.lastModels, (std::vector<std::string>{"llama3.1:8b"}));
}

// The installed list is refreshed by clock time. At 60 s after a fetch it is still fresh; at 61 s
// it is fetched again. A failed fetch keeps the old list and does not reset the fetch time, so the
// next poll retries.
TEST(OllamaPoll, InstalledListIsFetchedWhenMissingOrAMinuteOld) {
  Rig r;
  r.server.installed(FakeOllamaServer::tagModel("a", 10, "1B", "Q8_0"));
  r.ollama->poll();
  EXPECT_EQ(r.server.count("/api/tags"), 1);
  r.clock.advance(60s);
  r.ollama->poll();
  EXPECT_EQ(r.server.count("/api/tags"), 1);
  r.clock.advance(1s);
  r.server.mode("/api/tags", Mode::status500);
  r.ollama->poll();
  EXPECT_EQ(r.server.count("/api/tags"), 2);
  EXPECT_EQ(r.ollama->snapshot().Models.size(), 1u);  // a failure changes nothing
  r.ollama->poll();
  EXPECT_EQ(r.server.count("/api/tags"), 3);  // and the next poll tries again
  // While the server is down the list stays known.
  r.server.mode("/api/version", Mode::down);
  r.ollama->poll();
  EXPECT_FALSE(r.ollama->snapshot().Running);
  EXPECT_EQ(r.ollama->snapshot().Models.size(), 1u);
}

// Every kind of failed /api/version answer clears Running, Loaded and Version, including a
// connection that hangs or trickles, which must still let the poll finish. Each case gets a fresh
// Rig so one mode cannot carry into the next.
TEST(OllamaPoll, ABadVersionAnswerMeansNotRunning) {
  struct Case {
    const char* what;
    Mode mode;
  } cases[] = {
      {"closed", Mode::down},         {"status 500", Mode::status500},
      {"broken JSON", Mode::brokenJson}, {"wrong types", Mode::wrongTypes},
      {"over the size cap", Mode::huge}, {"hanging", Mode::hang},
      {"trickling", Mode::trickle},
  };
  for (const auto& c : cases) {
    Rig r;
    r.server.loaded(FakeOllamaServer::psModel("m", 10, 5));
    r.ollama->poll();
    ASSERT_TRUE(r.ollama->snapshot().Running) << c.what;
    r.server.mode("/api/version", c.mode);
    r.ollama->poll();
    auto s = r.ollama->snapshot();
    EXPECT_FALSE(s.Running) << c.what;
    EXPECT_TRUE(s.Loaded.empty()) << c.what;
    EXPECT_EQ(s.Version, "") << c.what;
    EXPECT_TRUE(s.Installed) << c.what;  // the executable is still found
  }
}

// A failing /api/ps alone does not undo a good version answer. Ollama counts as running with
// nothing loaded, and no last model is reported.
TEST(OllamaPoll, ABadLoadedListLeavesOllamaRunningWithNothingLoaded) {
  for (Mode m : {Mode::status500, Mode::brokenJson, Mode::wrongTypes, Mode::down}) {
    Rig r;
    r.server.loaded(FakeOllamaServer::psModel("m", 10, 5));
    r.server.mode("/api/ps", m);
    r.ollama->poll();
    auto s = r.ollama->snapshot();
    EXPECT_TRUE(s.Running);
    EXPECT_TRUE(s.Loaded.empty());
    EXPECT_TRUE(r.lastModels.empty());
  }
}

// Sizes are clamped. VRAM above size (500 over 100) gives a share of 1; a negative size reads as 0
// GB with share 0; negative VRAM gives share 0.
TEST(OllamaPoll, LyingSizesAreHeldToSenseAndNoServerMeansNotInstalled) {
  Rig r;
  r.server.loaded(FakeOllamaServer::psModel("over", 100, 500) + "," +
                  FakeOllamaServer::psModel("negative", -100, -5) + "," +
                  FakeOllamaServer::psModel("neg-vram", 100, -5));
  r.ollama->poll();
  auto s = r.ollama->snapshot();
  ASSERT_EQ(s.Loaded.size(), 3u);
  EXPECT_DOUBLE_EQ(s.Loaded[0].GPUShare, 1);
  EXPECT_DOUBLE_EQ(s.Loaded[1].SizeGB, 0);
  EXPECT_DOUBLE_EQ(s.Loaded[1].GPUShare, 0);
  EXPECT_DOUBLE_EQ(s.Loaded[2].GPUShare, 0);

  // With the program finder's server path cleared and the server down, Installed becomes false.
  r.programs.server.clear();
  r.server.mode("/api/version", Mode::down);
  r.ollama->poll();
  EXPECT_FALSE(r.ollama->snapshot().Installed);
}

// A preload with context 0 sends only the model, while a positive context adds options.num_ctx; an
// unload sends keep_alive 0. The fake server answers 404 for an unknown model, which the client
// reports as "status 404". That request still appears in the log, so the log holds 4 entries.
TEST(OllamaRequests, PreloadAndUnloadSendTheirBodies) {
  Rig r;
  EXPECT_EQ(r.ollama->preload("llama3.1:8b", 0), "");
  EXPECT_EQ(r.ollama->preload("llama3.1:8b", 8192), "");
  EXPECT_EQ(r.ollama->unload("llama3.1:8b"), "");
  EXPECT_EQ(r.ollama->unload("missing"), "status 404");
  auto log = r.server.requests();
  ASSERT_EQ(log.size(), 4u);
  for (const auto& q : log) {
    EXPECT_EQ(q.method, "POST");
    EXPECT_EQ(q.path, "/api/generate");
  }
  EXPECT_EQ(util::json::parse(log[0].body), util::json({{"model", "llama3.1:8b"}}));
  EXPECT_EQ(util::json::parse(log[1].body),
            util::json({{"model", "llama3.1:8b"}, {"options", {{"num_ctx", 8192}}}}));
  EXPECT_EQ(util::json::parse(log[2].body), util::json({{"model", "llama3.1:8b"}, {"keep_alive", 0}}));
}

// The model is first loaded with a bare body. Then the fixed prompt is sent unstreamed, limited to
// 160 generated tokens at temperature 0. The result is stored as LastTest, and Testing is empty
// again once the call returns.
TEST(OllamaSpeed, MeasuresTokensPerSecondAfterLoading) {
  Rig r;
  ai::SpeedTest t;
  ASSERT_EQ(r.ollama->measureSpeed("llama3.1:8b", &t), "");
  EXPECT_DOUBLE_EQ(t.TokensSec, 40);
  EXPECT_DOUBLE_EQ(t.PromptSec, 200);
  EXPECT_EQ(t.Model, "llama3.1:8b");
  EXPECT_EQ(t.When, r.clock.now());
  auto s = r.ollama->snapshot();
  ASSERT_TRUE(s.LastTest);
  EXPECT_DOUBLE_EQ(s.LastTest->TokensSec, 40);
  EXPECT_EQ(s.Testing, "");
  auto log = r.server.requests();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(util::json::parse(log[0].body), util::json({{"model", "llama3.1:8b"}}));
  EXPECT_EQ(util::json::parse(log[1].body),
            util::json({{"model", "llama3.1:8b"},
                        {"prompt", "Explain in one paragraph why the sky is blue."},
                        {"stream", false},
                        {"options", {{"num_predict", 160}, {"temperature", 0}}}}));
  // Converting a SpeedTest to JSON writes When as RFC 3339 text under "when".
  util::json j = t;
  EXPECT_EQ(j["when"], util::rfc3339Text(r.clock.now()));
}

// The first run stores a LastTest of 40 tokens/s. A zero or missing eval_duration gives "no timing
// from Ollama", and a wrongly typed eval_count gives "bad answer from Ollama". In each case
// Testing is cleared and LastTest keeps the earlier 40.
TEST(OllamaSpeed, FailuresKeepThePreviousResultAndClearTesting) {
  Rig r;
  ASSERT_EQ(r.ollama->measureSpeed("llama3.1:8b"), "");
  struct Case {
    const char* body;
    const char* error;
  } cases[] = {
      {R"({"eval_count": 10, "eval_duration": 0})", "no timing from Ollama"},
      {R"({"eval_count": 10})", "no timing from Ollama"},
      {R"({"eval_count": "ten", "eval_duration": 5})", "bad answer from Ollama"},
  };
  for (const auto& c : cases) {
    r.server.generated(c.body);
    EXPECT_EQ(r.ollama->measureSpeed("llama3.1:8b"), c.error);
    auto s = r.ollama->snapshot();
    EXPECT_EQ(s.Testing, "");
    ASSERT_TRUE(s.LastTest);
    EXPECT_DOUBLE_EQ(s.LastTest->TokensSec, 40);
  }
  EXPECT_EQ(r.ollama->measureSpeed("missing"), "status 404");
  // Ollama reports durations in nanoseconds, so this is 50 tokens in one second. The body has no
  // prompt timing fields, so PromptSec stays 0.
  r.server.generated(R"({"eval_count": 50, "eval_duration": 1000000000})");
  ai::SpeedTest t;
  ASSERT_EQ(r.ollama->measureSpeed("llama3.1:8b", &t), "");
  EXPECT_DOUBLE_EQ(t.PromptSec, 0);  // no prompt timing
}

// Holds every request with a prompt until released.
class GateClient final : public os::HttpClient {
 public:
  explicit GateClient(os::HttpClient& inner) : inner_(inner) {}
  // Only bodies containing a "prompt" key block, so the preload goes straight through and the
  // measuring generate waits. waiting_ is set and announced before blocking so that waitForHeld
  // can return. Once open_ is set, any later prompted request passes at once.
  os::HttpResponse send(const os::HttpRequest& r) override {
    if (r.body.find("\"prompt\"") != std::string::npos) {
      std::unique_lock lock(mu_);
      waiting_ = true;
      cv_.notify_all();
      cv_.wait(lock, [&] { return open_; });
    }
    return inner_.send(r);
  }
  // Bounded at 60 s so a broken test fails instead of hanging. It returns without saying whether a
  // request actually arrived.
  void waitForHeld() {
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, 60s, [&] { return waiting_; });
  }
  void release() {
    std::lock_guard lock(mu_);
    open_ = true;
    cv_.notify_all();
  }

 private:
  os::HttpClient& inner_;
  std::mutex mu_;
  std::condition_variable cv_;
  // Both flags are only read and written while holding mu_.
  bool waiting_ = false, open_ = false;
};

// The first measurement runs on its own thread and is held at its prompted request, so Testing
// stays set while a second call is made. The second call must fail with no request sent. The
// generate count of 2 is the first test's preload plus its prompt.
TEST(OllamaSpeed, ASecondTestWhileOneRunsFailsAtOnce) {
  auto real = os::makeHttpClient();
  GateClient gate(*real);
  Rig r(&gate);
  std::string firstError = "not run";
  std::thread first([&] { firstError = r.ollama->measureSpeed("llama3.1:8b"); });
  gate.waitForHeld();
  EXPECT_EQ(r.ollama->snapshot().Testing, "llama3.1:8b");
  EXPECT_EQ(r.ollama->measureSpeed("other"), "a test is already running");
  EXPECT_EQ(r.ollama->snapshot().Testing, "llama3.1:8b");
  gate.release();
  first.join();
  EXPECT_EQ(firstError, "");
  EXPECT_EQ(r.ollama->snapshot().Testing, "");
  EXPECT_EQ(r.server.count("/api/generate"), 2);  // the second test sent nothing
}

}  // namespace
