/*
 * Builds the Boost tab's rows of learned applications. Entries with a boost or a non-empty
 * preference set are copied out of the settings, ordered by boost count and cut to kSummaryRows.
 * Each row becomes a JSON object whose text joins a workload phrase, the boost count, a wait
 * phrase and, when there is a habit, the usual hour.
 */
#include "learn/learned_summary.h"

#include <algorithm>
#include <vector>

#include "settings/settings_store.h"
#include "learn/app_prefs.h"
#include "learn/boost_wait.h"
#include "learn/learned.h"
#include "util/strings.h"

namespace learn {

namespace {

// The usual hour is named only once there is a habit to speak of.
constexpr int kUsualHourBoosts = 4;

std::string workloadPhrase(const app::Learned& l) {
  auto guess = workloadGuess(l);
  if (!guess) return "still learning what it works on";
  if (*guess == "cpu") return "works the processor";
  if (*guess == "gpu") return "works the graphics card";
  return "works the processor and graphics card";
}

std::string waitPhrase(const app::Learned& l) {
  util::Millis wait = learnedWait(&l);
  // The phrase follows learnedWait by comparing its result with the constants, so the seconds
  // written in the text must match their values.
  if (wait == kWaitOftenBoosted) return "Autopilot now boosts it after just 2 s";
  if (wait == kWaitOftenSkipped) return "you often stop it, so Autopilot waits 20 s";
  return "Autopilot boosts it after 5 s of work";
}

std::string usualTimePhrase(const app::Learned& l) {
  // The earliest of the busiest hours.
  int best = 0;
  // Only a strictly larger count moves best, so a tie keeps the earlier hour: 3 boosts at both 9
  // and 14 name 9.
  for (int h = 1; h < 24; ++h)
    if (l.Hours[size_t(h)] > l.Hours[size_t(best)]) best = h;
  // No hour with a boost, or fewer than 4 boosts in all, gives an empty suffix.
  if (l.Hours[size_t(best)] <= 0 || l.Boosts < kUsualHourBoosts) return {};
  return " · usually around " + hourText(best);
}

}  // namespace

std::string hourText(int hour) {
  // E.g. 0 gives "12 AM", 12 gives "12 PM", 13 gives "1 PM".
  const int h12 = hour % 12 == 0 ? 12 : hour % 12;
  return std::to_string(h12) + (hour < 12 ? " AM" : " PM");
}

util::json learnedSummary() {
  std::vector<app::Learned> rows = app::settingsStore().read([](const app::Settings& s) {
    std::vector<app::Learned> out;
    if (!s.Learned) return out;
    for (const auto& [key, l] : *s.Learned) {
      if (l.Boosts < 1 && !(l.Prefs && !l.Prefs->empty())) continue;
      out.push_back(l);
      // The map key is copied into the row so it can be written out after the rows leave the lock.
      out.back().key = key;
    }
    return out;
  });
  // stable_sort keeps the map's key order among equal boost counts.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const app::Learned& a, const app::Learned& b) { return a.Boosts > b.Boosts; });
  if (rows.size() > kSummaryRows) rows.resize(kSummaryRows);

  util::json out = util::json::array();
  for (const app::Learned& l : rows) {
    out.push_back({
        {"key", l.key},
        {"name", l.Name},
        {"boosts", l.Boosts},
        {"minutes", static_cast<long long>(l.Seconds / 60)},
        {"prefs", text(l.Prefs)},
        {"text", util::format("%s · boosted %d× · %s%s", workloadPhrase(l).c_str(), l.Boosts,
                              waitPhrase(l).c_str(), usualTimePhrase(l).c_str())},
    });
  }
  return out;
}

}  // namespace learn
