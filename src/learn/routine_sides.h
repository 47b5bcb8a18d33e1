#pragma once
// What the routine step reaches outside the learning folder: the local Ollama server, the
// network view, the temporary-files clean-up and the tray's notices. The program fills it
// with its real subsystems; each side it lacks keeps the answer below that says "absent",
// and the step that needs it then does nothing.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "learn/routines.h"

namespace learn {

// What the routine step needs of Ollama's state.
struct OllamaSeen {
  bool running = false;
  std::vector<std::string> loaded;     // first = the model the server holds first
  std::vector<std::string> installed;  // names of the installed models
};

struct CleanTally {
  int64_t files = 0;
  int64_t bytes = 0;
};

class RoutineSides {
 public:
  virtual ~RoutineSides() = default;
  // Ollama's latest polled state (no request); none without an Ollama client.
  virtual std::optional<OllamaSeen> ollama() { return std::nullopt; }
  // Loads the model (context length left to the server). Slow: called on a task.
  virtual bool preload(const std::string& model) { return false; }
  // Each application's current connection count; none without a network monitor.
  virtual std::optional<std::vector<NetCount>> networkApps() { return std::nullopt; }
  // Removes the old temporary files. Slow: called on a task. None without a clean-up.
  virtual std::optional<CleanTally> cleanTemp() { return std::nullopt; }
  // A tray notice. May wait on the desktop: called on a task.
  virtual void notify(const std::string& title, const std::string& text) {}
};

}  // namespace learn
