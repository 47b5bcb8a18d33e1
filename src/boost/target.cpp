// Keeping one target: the application Boost acts on and the Boost tab shows.
#include "app/app.h"
#include "boost/kinds.h"
#include "learn/app_prefs.h"
#include "learn/learned.h"
#include "util/strings.h"

namespace app {

namespace {

// A busy application replaces the busiest one as candidate only with a clearly stronger
// preference of the user's.
constexpr int kClearlyPreferred = 3;

const boosting::AppGroup* findGroup(const std::vector<boosting::AppGroup>& groups,
                                    const std::string& key) {
  for (const auto& g : groups)
    if (g.Key == key) return &g;
  return nullptr;
}

}  // namespace

void App::updateTarget() {
  const util::MonoTime t = now();
  if (target) {
    const boosting::AppGroup* fresh = findGroup(groups, target->Key);
    if (!fresh) {
      // A table read can miss an application for a tick: keep it a little while.
      if (!targetGoneAt) targetGoneAt = t;
      if (t - *targetGoneAt <= kTargetGrace) return;
      if (boostActive) endBoost(util::format("%s closed – Boost off", target->Name.c_str()), "power");
      target.reset();
      targetManual = false;
      targetGoneAt.reset();
      workload = "unknown";
      return;
    }
    boosting::AppGroup refreshed = *fresh;
    if (refreshed.MainPID == target->MainPID) {
      refreshed.Name = target->Name;
      refreshed.Path = target->Path;
      target = std::move(refreshed);
    } else {
      target = named(std::move(refreshed));
    }
    targetGoneAt.reset();
  }

  // A manual choice or a running boost: the target only follows its own group.
  if (targetManual || boostActive) return;

  const boosting::AppGroup* candidate = nullptr;
  int candidateScore = 0;
  for (const auto& g : groups) {
    if (!g.Busy()) continue;
    int score = learn::preferenceScore(g.Key);
    if (!candidate || score >= candidateScore + kClearlyPreferred) {
      candidate = &g;
      candidateScore = score;
    }
  }
  // A busy target is never replaced by a busier application.
  if (candidate && (!target || (target->Key != candidate->Key && !target->Busy()))) {
    target = named(*candidate);
    workload = "unknown";
    busySince.reset();
    return;
  }
  if (target) return;

  // Nothing works hard: rest on the largest application of a known kind, so that the Boost
  // tab has something to show.
  std::optional<boosting::AppGroup> resting;
  for (const auto& g : groups) {
    boosting::AppGroup n = named(g);
    if (boosting::kindOf(n.Key, n.Name, n.Path).kind == "app") continue;
    if (!resting || n.Memory > resting->Memory) resting = std::move(n);
  }
  if (resting) target = std::move(resting);
}

bool App::chooseTarget(const std::string& key) {
  if (key.empty()) {
    targetManual = false;
    return true;
  }
  const boosting::AppGroup* g = findGroup(groups, key);
  if (!g) return false;
  target = named(*g);
  targetManual = true;
  workload = "unknown";
  busySince.reset();
  learn::learnUpdate(clock, key, target->Name, [](Learned& l) { l.Picked++; });
  return true;
}

bool App::setWorkloadChoice(const std::string& value) {
  if (value != "auto" && value != "cpu" && value != "gpu" && value != "both") return false;
  workloadChoice = value;
  if (target) {
    const std::string saved = value == "auto" ? std::string() : value;
    learn::setAppPref(clock, target->Key, target->Name,
                      [&](AppPrefs& p) { p.Workload = saved; });
  }
  return true;
}

}  // namespace app
