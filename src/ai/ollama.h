#pragma once
// The program's whole contact with a local Ollama server: a poll every two seconds of its
// version and loaded models (and, now and then, its installed models), loading and
// unloading a model, a speed test, and Ollama's speed settings, stored in the user
// environment and handed to a restarted Ollama.
//
// `mu_` guards the fields and is never held during a request, a sleep, an environment
// write or a process start.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ai/ollama_answers.h"
#include "ai/ollama_settings.h"
#include "os/http_client.h"
#include "os/ollama_programs.h"
#include "os/user_environment.h"
#include "util/clock.h"
#include "util/json.h"
#include "util/tasks.h"

namespace ai {

struct SpeedTest {
  std::string Model;
  double TokensSec = 0;
  double PromptSec = 0;
  util::WallTime When{};
};
void to_json(util::json& j, const SpeedTest& t);

// A copy of the client's state; the caller may keep it.
struct OllamaSnapshot {
  bool Running = false;
  bool Installed = false;
  std::string Version;
  std::vector<LoadedModel> Loaded;
  std::vector<InstalledModel> Models;
  std::string Testing;
  std::shared_ptr<const SpeedTest> LastTest;
  OllamaSettings Applied;
  bool Restarting = false;
};

// An operation's failure text; empty on success.
using OllamaError = std::string;

inline constexpr const char* kOllamaAddress = "127.0.0.1:11434";

class Ollama {
 public:
  // address is host:port of the server; Applied starts from the stored settings.
  Ollama(os::HttpClient& http, os::UserEnvironment& env, os::OllamaPrograms& programs,
         util::Clock& clock, std::string address = kOllamaAddress);
  Ollama(const Ollama&) = delete;
  Ollama& operator=(const Ollama&) = delete;

  // One refresh of the server's state.
  void poll();
  // Polls now and then every 2 s until a stop is asked for.
  void runPoll(const util::StopToken& stop);
  // Fetches the installed list; on failure nothing changes.
  OllamaError refreshInstalled();
  OllamaSnapshot snapshot() const;

  // Loads the model without a prompt; ctx > 0 asks for that context length.
  OllamaError preload(const std::string& model, int ctx);
  // Asks the server to drop the model from memory.
  OllamaError unload(const std::string& model);
  // A timed generation; fails at once while another test runs.
  OllamaError measureSpeed(const std::string& model, SpeedTest* result = nullptr);

  OllamaSettings savedOllamaSettings();
  void writeOllamaSettings(const OllamaSettings& s);
  std::vector<std::string> ollamaEnv(const OllamaSettings& s);
  // Stores the settings, records them as applied and, when asked and Ollama runs,
  // restarts it with them (waiting for it).
  void apply(const OllamaSettings& s, bool restart);
  void restart(const OllamaSettings& s);

  // Called with a model name when the first loaded model differs from the saved last one
  // (the program saves it in its settings); tests replace it.
  std::function<void(const std::string&)> onLastModel;

 private:
  struct Answer {
    OllamaError error;
    std::string body;
  };
  Answer send(const std::string& method, const std::string& path, const std::string& body,
              util::Millis deadline);

  os::HttpClient& http_;
  os::UserEnvironment& env_;
  os::OllamaPrograms& programs_;
  util::Clock& clock_;
  std::string base_;

  mutable std::mutex mu_;
  bool running_ = false;
  bool installed_ = false;
  std::string version_;
  std::vector<LoadedModel> loaded_;
  std::vector<InstalledModel> models_;
  std::string testing_;
  std::shared_ptr<const SpeedTest> lastTest_;
  OllamaSettings applied_;
  int restarts_ = 0;  // restarts under way; Restarting while any runs
  std::optional<util::MonoTime> lastTags_;
};

}  // namespace ai
