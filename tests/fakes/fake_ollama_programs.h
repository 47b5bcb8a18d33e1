#pragma once
// Ollama's programs as a script: where they are, whether one of ours runs, and every
// stop and start asked for.
#include <functional>
#include <mutex>

#include "os/ollama_programs.h"

namespace fakes {

class FakeOllamaPrograms final : public os::OllamaPrograms {
 public:
  struct Start {
    std::string path;
    std::vector<std::string> args;
    std::vector<std::string> environment;
    bool windowed = false;
  };
  std::string server = "/opt/ollama/ollama";
  std::string trayApp;
  bool oursRunning = true;  // what stopRunning finds
  bool startWorks = true;
  int stops = 0;
  std::vector<Start> starts;
  std::function<void()> onStart;  // e.g. bring the fake server back

  std::string serverPath() override { return server; }
  std::string trayAppPath() override { return trayApp; }
  bool stopRunning() override {
    std::lock_guard lock(mu_);
    ++stops;
    return oursRunning;
  }
  bool start(const std::string& path, const std::vector<std::string>& args,
             const std::vector<std::string>& environment, bool windowed) override {
    {
      std::lock_guard lock(mu_);
      starts.push_back({path, args, environment, windowed});
    }
    if (startWorks && onStart) onStart();
    return startWorks;
  }

 private:
  std::mutex mu_;
};

}  // namespace fakes
