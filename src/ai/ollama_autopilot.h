#pragma once
// Autopilot for Ollama, one step about every 3 seconds: counts how long Ollama idles,
// unloads an idle model when a busy application needs the memory, tunes Ollama for speed
// once it idles, and loads the user's last model ahead of time. The rule decides; the
// caller carries the decision out (tasks, log, settings).
#include <optional>
#include <string>
#include <vector>

#include "ai/ollama.h"
#include "boost/app_group.h"
#include "monitor/hardware.h"
#include "monitor/system_stats.h"
#include "util/clock.h"

namespace ai {

// The step's memory, kept by the program for its run.
struct OllamaAutopilotState {
  int ollamaIdleFor = 0;  // seconds, in steps of 3
  bool preloaded = false;
  std::optional<util::MonoTime> tuneChecked;  // none = never
  std::string modelAction;
};

struct OllamaAutopilotInputs {
  bool autopilot = false;
  bool manual = false;  // the user set the speed settings by hand
  std::string lastModel;
  const OllamaSnapshot* ollama = nullptr;
  const std::vector<boosting::AppGroup>* groups = nullptr;
  // The target application, named; none when there is no target.
  std::optional<boosting::AppGroup> target;
  std::string ollamaKey = "ollama.exe";  // the app group Ollama's processes gather under
  const monitor::Hardware* hw = nullptr;
  const monitor::SystemStats* stats = nullptr;
  util::MonoTime now{};
};

struct OllamaAutopilotDecision {
  enum class Kind { none, unload, tune, preload } kind = Kind::none;
  std::string model;         // unload, preload: the model; tune: the model to load again
  double freedGB = 0;        // unload: the model's size
  OllamaSettings settings;   // tune: the settings to apply
  std::string icon, text;    // the activity line, also the new modelAction
};

OllamaAutopilotDecision ollamaAutopilotStep(OllamaAutopilotState& state,
                                            const OllamaAutopilotInputs& in);

// Video memory is nearly full on the adapter with the most dedicated memory.
bool vramTight(const monitor::Hardware& hw, const monitor::gpuSample& sample);

// The context length that keeps the user's model within its memory budget.
int bestOllamaContext(const OllamaSnapshot& ollama, const std::string& lastModel,
                      const monitor::Hardware& hw);

// The settings Autopilot gives Ollama, also shown as "recommended".
OllamaSettings tunedSettings(const OllamaSnapshot& ollama, const std::string& lastModel,
                             const monitor::Hardware& hw);

}  // namespace ai
