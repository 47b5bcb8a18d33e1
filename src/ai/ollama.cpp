/*
 * Talks to a local Ollama server over HTTP and keeps its last known state for readers. runPoll
 * calls poll every 2 s; poll stores the version and loaded models under mu_ and refreshes the
 * installed list at most once a minute, and snapshot copies these fields out under the same lock.
 * Loads, unloads and the speed test post to /api/generate, while apply writes settings to the user
 * environment and may restart the server.
 */
#include "ai/ollama.h"

#include "settings/settings_store.h"
#include "util/rfc3339.h"
#include "util/strings.h"

namespace ai {

namespace {

using namespace std::chrono_literals;

constexpr util::Millis kStatusDeadline = 2000ms;  // status queries and unloads
constexpr util::Millis kSlowDeadline = 180000ms;  // loads and speed tests
// The cap passed to every request as maxBytes: 4 MiB.
constexpr uint64_t kMaxBody = 4u << 20;
constexpr const char* kSpeedPrompt = "Explain in one paragraph why the sky is blue.";

}  // namespace

void to_json(util::json& j, const SpeedTest& t) {
  j = util::json{{"model", t.Model},
                 {"tokensSec", t.TokensSec},
                 {"promptSec", t.PromptSec},
                 {"when", util::rfc3339Text(t.When)}};
}

Ollama::Ollama(os::HttpClient& http, os::UserEnvironment& env, os::OllamaPrograms& programs,
               util::Clock& clock, std::string address)
    : http_(http), env_(env), programs_(programs), clock_(clock),
      base_("http://" + std::move(address)) {
  applied_ = savedOllamaSettings();
  // The default callback saves settings only when the name changes, so a model that stays loaded
  // does not cause a save on every poll.
  onLastModel = [](const std::string& name) {
    bool changed = false;
    app::settingsStore().locked([&](app::Settings& s) {
      if (s.LastOllamaModel == name) return;
      s.LastOllamaModel = name;
      changed = true;
    });
    if (changed) app::saveSettings();
  };
}

// Builds one request with redirects off and the body cap; only POST carries the body and a JSON
// content type. The Answer holds either an error text (the transport's message or the error's
// name, or "status 404" for a non-200 reply) or the body.
Ollama::Answer Ollama::send(const std::string& method, const std::string& path,
                            const std::string& body, util::Millis deadline) {
  os::HttpRequest r;
  r.method = method;
  r.url = base_ + path;
  r.deadline = deadline;
  r.maxBytes = kMaxBody;
  r.followRedirects = false;
  if (method == "POST") {
    r.headers.emplace_back("Content-Type", "application/json");
    r.body = body;
  }
  os::HttpResponse resp = http_.send(r);
  if (!resp.ok()) return {resp.message.empty() ? os::httpErrorName(resp.error) : resp.message, {}};
  if (resp.status != 200) return {util::format("status %d", resp.status), {}};
  return {{}, std::move(resp.body)};
}

void Ollama::poll() {
  const std::string exe = programs_.serverPath();
  std::string version;
  std::vector<LoadedModel> loaded;
  Answer v = send("GET", "/api/version", {}, kStatusDeadline);
  bool ok = false;
  if (v.error.empty()) {
    if (auto parsed = parseVersion(v.body)) {
      ok = true;
      version = *parsed;
    }
  }
  // Loaded models are asked for only when the version answer parsed; otherwise the list stays
  // empty.
  if (ok) {
    Answer ps = send("GET", "/api/ps", {}, kStatusDeadline);
    if (ps.error.empty())
      if (auto parsed = parseLoaded(ps.body)) loaded = std::move(*parsed);
  }
  bool due = false;
  std::string first;
  {
    std::lock_guard lock(mu_);
    installed_ = !exe.empty() || ok;
    running_ = ok;
    version_ = ok ? version : std::string();
    loaded_ = loaded;
    // The installed list is due when the server answers and the list is empty, never fetched, or
    // over 60 s old; the fetch and the callback both run after the lock is released.
    due = ok && (models_.empty() || !lastTags_ || clock_.monotonic() - *lastTags_ > 60s);
  }
  if (due) refreshInstalled();
  if (!loaded.empty() && onLastModel) onLastModel(loaded.front().Name);
}

void Ollama::runPoll(const util::StopToken& stop) {
  while (!stop.stopRequested()) {
    try {
      poll();
    } catch (...) {
      // One failed poll must not end the loop.
    }
    if (stop.sleepFor(2000ms)) return;
  }
}

// On any failure models_ and lastTags_ stay as they were, so an empty or stale list is tried again
// on the next poll.
OllamaError Ollama::refreshInstalled() {
  Answer a = send("GET", "/api/tags", {}, kStatusDeadline);
  if (!a.error.empty()) return a.error;
  auto parsed = parseInstalled(a.body);
  if (!parsed) return "bad answer from Ollama";
  std::lock_guard lock(mu_);
  models_ = std::move(*parsed);
  lastTags_ = clock_.monotonic();
  return {};
}

OllamaSnapshot Ollama::snapshot() const {
  std::lock_guard lock(mu_);
  OllamaSnapshot s;
  s.Running = running_;
  s.Installed = installed_;
  s.Version = version_;
  s.Loaded = loaded_;
  s.Models = models_;
  s.Testing = testing_;
  s.LastTest = lastTest_;
  s.Applied = applied_;
  s.Restarting = restarts_ > 0;
  return s;
}

OllamaError Ollama::preload(const std::string& model, int ctx) {
  util::json body{{"model", model}};
  // A ctx of 0 or less leaves num_ctx out.
  if (ctx > 0) body["options"] = util::json{{"num_ctx", ctx}};
  return send("POST", "/api/generate", body.dump(), kSlowDeadline).error;
}

OllamaError Ollama::unload(const std::string& model) {
  util::json body{{"model", model}, {"keep_alive", 0}};
  return send("POST", "/api/generate", body.dump(), kStatusDeadline).error;
}

OllamaError Ollama::measureSpeed(const std::string& model, SpeedTest* result) {
  {
    std::lock_guard lock(mu_);
    // testing_ allows one test at a time; Clear empties it on every return after this point,
    // errors included.
    if (!testing_.empty()) return "a test is already running";
    testing_ = model;
  }
  struct Clear {
    Ollama& o;
    ~Clear() {
      std::lock_guard lock(o.mu_);
      o.testing_.clear();
    }
  } clear{*this};

  preload(model, 0);  // loaded before timing, so the load does not count
  util::json body{{"model", model},
                  {"prompt", kSpeedPrompt},
                  {"stream", false},
                  {"options", {{"num_predict", 160}, {"temperature", 0}}}};
  Answer a = send("POST", "/api/generate", body.dump(), kSlowDeadline);
  if (!a.error.empty()) return a.error;
  auto t = parseTiming(a.body);
  if (!t) return "bad answer from Ollama";
  if (t->evalDuration < 1) return "no timing from Ollama";
  auto test = std::make_shared<SpeedTest>();
  test->Model = model;
  // Durations are in nanoseconds: 160 tokens over 4e9 ns give 40 tokens a second. A zero prompt
  // duration gives a PromptSec of 0.
  test->TokensSec = double(t->evalCount) / (double(t->evalDuration) / 1e9);
  test->PromptSec = t->promptEvalDuration > 0
                        ? double(t->promptEvalCount) / (double(t->promptEvalDuration) / 1e9)
                        : 0;
  test->When = clock_.now();
  if (result) *result = *test;
  std::lock_guard lock(mu_);
  lastTest_ = std::move(test);
  return {};
}

OllamaSettings Ollama::savedOllamaSettings() {
  return settingsFromValues([this](const std::string& name) { return env_.get(name); });
}

void Ollama::writeOllamaSettings(const OllamaSettings& s) {
  env_.write(settingsChanges(s));
  env_.announce();
}

std::vector<std::string> Ollama::ollamaEnv(const OllamaSettings& s) {
  return ai::ollamaEnv(s, env_.processEnvironment(), env_.get("OLLAMA_MODELS"));
}

// The settings are written even when Ollama is not running; the restart happens only if it was
// running at this moment, and outside the lock.
void Ollama::apply(const OllamaSettings& s, bool restartIt) {
  writeOllamaSettings(s);
  bool running = false;
  {
    std::lock_guard lock(mu_);
    applied_ = s;
    running = running_;
  }
  if (restartIt && running) restart(s);
}

void Ollama::restart(const OllamaSettings& s) {
  {
    // restarts_ counts restarts in progress, so snapshot reports Restarting while any runs; Done
    // lowers it on every exit.
    std::lock_guard lock(mu_);
    ++restarts_;
  }
  struct Done {
    Ollama& o;
    ~Done() {
      std::lock_guard lock(o.mu_);
      --o.restarts_;
    }
  } done{*this};

  // An Ollama that answers but is not this user's (a system service) is left alone.
  if (!programs_.stopRunning()) return;
  clock_.sleep(1500ms);
  const std::string app = programs_.trayAppPath();
  // The tray program is preferred; the server path is looked up only when there is none, and the
  // server is started with "serve".
  const std::string server = app.empty() ? programs_.serverPath() : std::string();
  if (app.empty() && server.empty()) return;
  const std::vector<std::string> env = ollamaEnv(s);
  if (!app.empty()) programs_.start(app, {}, env, true);
  else programs_.start(server, {"serve"}, env, false);
  // Waits up to 30 × 500 ms = 15 s for the version to answer, then polls at once so the state
  // shows the restarted server; if it never answers, the state waits for the regular poll.
  for (int i = 0; i < 30; ++i) {
    clock_.sleep(500ms);
    if (send("GET", "/api/version", {}, kStatusDeadline).error.empty()) {
      poll();
      return;
    }
  }
}

}  // namespace ai
