/*
 * Keeps the per-application learned entries in the settings. Boost starts and ends are counted
 * through learnUpdate, which saves each change with today's date, while learnedFor and
 * preferenceScore read an entry. workloadGuess and preferenceScore turn the counts into a
 * judgement, and forgetLearned clears the learned state in one saved change.
 */
#include "learn/learned.h"

#include "settings/settings_store.h"
#include "learn/routines.h"

namespace learn {

bool learnUpdate(const util::Clock& clock, const std::string& key, const std::string& name,
                 const std::function<void(app::Learned&)>& change) {
  const std::string today = util::dateText(clock.localNow());
  return app::withSettings([&](app::Settings& s) {
    if (!s.Learned) s.Learned.emplace();
    // operator[] creates the entry for a new key, so every update leaves an entry behind.
    app::Learned& entry = (*s.Learned)[key];
    if (!name.empty()) entry.Name = name;
    entry.LastUsed = today;
    change(entry);
  });
}

std::optional<app::Learned> learnedFor(const std::string& key) {
  return app::settingsStore().read([&](const app::Settings& s) -> std::optional<app::Learned> {
    if (!s.Learned) return std::nullopt;
    auto it = s.Learned->find(key);
    if (it == s.Learned->end()) return std::nullopt;
    return it->second;
  });
}

void learnBoostStart(const util::Clock& clock, bool automatic, const std::string& key,
                     const std::string& name) {
  routineRecordBoost(clock, key, name);
  const int hour = clock.localNow().hour;
  learnUpdate(clock, key, name, [&](app::Learned& l) {
    l.Boosts++;
    if (!automatic) l.Manual++;
    // The range check keeps an unexpected hour from indexing past Hours.
    if (hour >= 0 && hour < 24) l.Hours[size_t(hour)]++;
  });
}

void learnBoostEnd(const util::Clock& clock, const std::string& key, bool automatic,
                   bool endedByUser, double seconds) {
  // An empty name keeps the stored name.
  learnUpdate(clock, key, "", [&](app::Learned& l) {
    l.Seconds += seconds;
    if (automatic && endedByUser && seconds < kSkipSeconds) l.Skipped++;
  });
}

std::optional<std::string> workloadGuess(const app::Learned& l) {
  const int total = l.CPU + l.GPU + l.Both;
  if (total < kGuessSamples) return std::nullopt;
  // E.g. CPU 6, GPU 4, Both 10 (total 20) give "both"; CPU 10, GPU 4, Both 6 give 12 < 20 and then
  // "cpu".
  if (2 * l.Both >= total) return "both";
  return l.GPU < l.CPU ? "cpu" : "gpu";  // a tie is taken as graphics work
}

int preferenceScore(const std::string& key) {
  return app::settingsStore().locked([&](app::Settings& s) {
    if (!s.Learned) return 0;
    auto it = s.Learned->find(key);
    if (it == s.Learned->end()) return 0;
    const app::Learned& l = it->second;
    // E.g. 1 pick, 2 manual boosts, 5 boosts and 1 skip give 3 + 4 + 5 − 3 = 9; the score can go
    // negative.
    return l.Picked * 3 + l.Manual * 2 + l.Boosts - l.Skipped * 3;
  });
}

void forgetLearned() {
  app::withSettings([](app::Settings& s) {
    // Learned and StartupApps become empty tables, while Restarts and Routines are removed
    // altogether; RestartCount and LastBoot are not touched.
    s.Learned.emplace();
    s.StartupApps.emplace();
    s.Restarts.reset();
    s.Routines.reset();
  });
}

}  // namespace learn
