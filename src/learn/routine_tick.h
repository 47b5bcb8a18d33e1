#pragma once
// The routine step: every 30 seconds it records what Ollama and the network do, and runs
// the routines the user turned on (get ready for an application's usual hour, load a
// model early, clean weekly, warn of an application unusually busy online).
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "learn/routine_sides.h"
#include "util/clock.h"

namespace learn {

inline constexpr std::chrono::seconds kRoutineStepEvery{30};
inline constexpr std::chrono::seconds kNetRecordEvery{60};
inline constexpr std::chrono::seconds kNetCheckEvery{600};
inline constexpr int64_t kWeekSeconds = 604799;  // a clean runs once more than this passed
inline constexpr int kBusyOnlineAtLeast = 40;

// What the step needs of the rest of the program.
struct RoutineHost {
  util::Clock& clock;
  // The sides; null when the program has none of them.
  std::shared_ptr<RoutineSides> sides;
  // Whether a boost runs now.
  std::function<bool()> boostActive;
  // Adds a line to the activity log (taking the program's lock itself).
  std::function<void(const std::string& icon, const std::string& text)> log;
  // Runs slow work on a task of its own.
  std::function<void(const std::string& name, std::function<void()> work)> startTask;
};

class RoutineStep {
 public:
  explicit RoutineStep(RoutineHost host) : host_(std::move(host)) {}

  // One call a tick; returns at once unless 30 seconds passed since its last run.
  void routineTick();

 private:
  void readyForBoosts(const RoutineStore& store, const std::string& today);
  void loadModels(const RoutineStore& store, const std::string& today,
                  const std::optional<OllamaSeen>& ollama);
  void cleanWeekly(const RoutineStore& store);
  void checkNetwork(const RoutineStore& store, const std::string& today, util::MonoTime now);

  RoutineHost host_;
  // Monotonic, so a wall clock set back or forward changes no interval; none = never.
  std::optional<util::MonoTime> lastRun_, lastNetRecord_, lastNetCheck_;
};

}  // namespace learn
