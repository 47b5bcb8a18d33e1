// Keeping one target: the application Boost acts on and the Boost tab shows.
#include "boost/target.h"

#include "boost/autopilot.h"
#include "boost/groups.h"
#include "boost/kinds.h"
#include "learn/app_prefs.h"
#include "learn/learned.h"
#include "util/strings.h"

namespace boosting {

namespace {

// A busy application replaces the busiest one as candidate only with a clearly stronger
// preference of the user's.
constexpr int kClearlyPreferred = 3;

const AppGroup* findGroup(const std::vector<AppGroup>& groups, const std::string& key) {
  for (const auto& g : groups)
    if (g.Key == key) return &g;
  return nullptr;
}

AppGroup namedIn(BoostContext& cx, AppGroup g) { return named(std::move(g), cx.procs, cx.details); }

}  // namespace

void updateTarget(AutopilotState& st, BoostContext& cx) {
  const util::MonoTime t = cx.now();
  auto& target = st.target;
  const std::vector<AppGroup>& groups = cx.groups;
  if (target) {
    const AppGroup* fresh = findGroup(groups, target->Key);
    if (!fresh) {
      // A table read can miss an application for a tick: keep it a little while.
      if (!st.targetGoneAt) st.targetGoneAt = t;
      if (t - *st.targetGoneAt <= kTargetGrace) return;
      if (st.boostActive)
        endBoost(st, cx, util::format("%s closed – Boost off", target->Name.c_str()), "power");
      target.reset();
      st.targetManual = false;
      st.targetGoneAt.reset();
      st.workload = "unknown";
      return;
    }
    AppGroup refreshed = *fresh;
    if (refreshed.MainPID == target->MainPID) {
      refreshed.Name = target->Name;
      refreshed.Path = target->Path;
      target = std::move(refreshed);
    } else {
      target = namedIn(cx, std::move(refreshed));
    }
    st.targetGoneAt.reset();
  }

  // A manual choice or a running boost: the target only follows its own group.
  if (st.targetManual || st.boostActive) return;

  const AppGroup* candidate = nullptr;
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
    target = namedIn(cx, *candidate);
    st.workload = "unknown";
    st.busySince.reset();
    return;
  }
  if (target) return;

  // Nothing works hard: rest on the largest application of a known kind, so that the Boost
  // tab has something to show.
  std::optional<AppGroup> resting;
  for (const auto& g : groups) {
    AppGroup n = namedIn(cx, g);
    if (kindOf(n.Key, n.Name, n.Path).kind == "app") continue;
    if (!resting || n.Memory > resting->Memory) resting = std::move(n);
  }
  if (resting) target = std::move(resting);
}

bool chooseTarget(AutopilotState& st, BoostContext& cx, const std::string& key) {
  auto& target = st.target;
  if (key.empty()) {
    st.targetManual = false;
    return true;
  }
  const AppGroup* g = findGroup(cx.groups, key);
  if (!g) return false;
  target = namedIn(cx, *g);
  st.targetManual = true;
  st.workload = "unknown";
  st.busySince.reset();
  // The save waits on the disk: made after the App lock is let go.
  util::Clock& clock = cx.clock;
  cx.defer([&clock, key, name = target->Name] {
    learn::learnUpdate(clock, key, name, [](app::Learned& l) { l.Picked++; });
  }, nullptr);
  return true;
}

bool setWorkloadChoice(AutopilotState& st, util::Clock& clock, const std::string& value) {
  const auto& target = st.target;
  if (value != "auto" && value != "cpu" && value != "gpu" && value != "both") return false;
  st.workloadChoice = value;
  if (target) {
    const std::string saved = value == "auto" ? std::string() : value;
    learn::setAppPref(clock, target->Key, target->Name,
                      [&](app::AppPrefs& p) { p.Workload = saved; });
  }
  return true;
}

}  // namespace boosting
