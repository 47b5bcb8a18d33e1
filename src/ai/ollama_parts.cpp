/*
 * Gathers the platform's HTTP client, user environment and Ollama programs for the Ollama client.
 * Where the platform offers none, it puts in a quiet fallback: requests fail with connectFailed,
 * the environment is empty and ignores writes, and program calls do nothing. It also finds the app
 * group key Ollama's runner is counted under.
 */
#include "ai/ollama_parts.h"

namespace ai {

namespace {

class NoHttp final : public os::HttpClient {
 public:
  os::HttpResponse send(const os::HttpRequest&) override {
    os::HttpResponse r;
    r.error = os::HttpError::connectFailed;
    r.message = "no HTTP client";
    return r;
  }
};

class NoEnvironment final : public os::UserEnvironment {
 public:
  std::optional<std::string> get(const std::string&) override { return std::nullopt; }
  void write(const std::vector<os::EnvChange>&) override {}
  void announce() override {}
  std::vector<std::string> processEnvironment() override { return {}; }
  std::string home() override { return {}; }
};

class NoPrograms final : public os::OllamaPrograms {
 public:
  std::string serverPath() override { return {}; }
  std::string trayAppPath() override { return {}; }
  bool stopRunning() override { return false; }
  bool start(const std::string&, const std::vector<std::string>&, const std::vector<std::string>&,
             bool) override {
    return false;
  }
};

// Returns the platform's object when there is one. Otherwise it creates Stand in own, which
// OllamaParts keeps for its lifetime. This works because the own members are declared, and
// therefore initialized, before the pointers.
template <class T, class Stand>
T* orStandIn(const std::unique_ptr<T>& real, std::unique_ptr<T>& own) {
  if (real) return real.get();
  own = std::make_unique<Stand>();
  return own.get();
}

}  // namespace

OllamaParts::OllamaParts(os::Platform& p)
    : http_(orStandIn<os::HttpClient, NoHttp>(p.http, ownHttp_)),
      env_(orStandIn<os::UserEnvironment, NoEnvironment>(p.userEnvironment, ownEnv_)),
      programs_(orStandIn<os::OllamaPrograms, NoPrograms>(p.ollamaPrograms, ownPrograms_)) {}

// The Windows runner name is tried first, then the Linux one, and the first alias found wins. With
// neither, the key is "ollama.exe".
std::string ollamaKey(const boosting::NameTables& names) {
  for (const char* runner : {"ollama_llama_server.exe", "ollama_llama_server"}) {
    auto it = names.processAliases.find(runner);
    if (it != names.processAliases.end()) return it->second;
  }
  return "ollama.exe";
}

}  // namespace ai
