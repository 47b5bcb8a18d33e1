#pragma once
// What Autopilot learns per application (keyed by the app key, e.g. "ollama.exe"): how
// often it was boosted, by whom, for how long, what it works on, and when. It all lives in
// the settings' "learned" table.
#include <functional>
#include <optional>
#include <string>

#include "settings/settings.h"
#include "util/clock.h"

namespace learn {

// Changes one entry in a settings change (saved): creates the table and the entry when
// missing, sets the name when one is given, stamps today's date, then applies change.
// True when the change is in the file (otherwise it stays pending and is saved later).
bool learnUpdate(const util::Clock& clock, const std::string& key, const std::string& name,
                 const std::function<void(app::Learned&)>& change);

// A copy of the entry, or none.
std::optional<app::Learned> learnedFor(const std::string& key);

// A boost started: counts it, by hand or not, in the hour it started.
void learnBoostStart(const util::Clock& clock, bool automatic, const std::string& key,
                     const std::string& name);

// A boost ended after seconds: adds its time; an automatic boost the user turned off
// within 30 seconds counts as skipped.
void learnBoostEnd(const util::Clock& clock, const std::string& key, bool automatic,
                   bool endedByUser, double seconds);

// "cpu", "gpu" or "both" from at least 20 busy samples; none before that.
std::optional<std::string> workloadGuess(const app::Learned& l);

// How strongly the user prefers the application: picks and manual boosts count most,
// skips against it; 0 when nothing is learned.
int preferenceScore(const std::string& key);

// Forgets everything learned about this machine's applications, start-ups and routines
// in one saved change; the count of restarts and the last boot stay.
void forgetLearned();

// Below this, a boost the user turns off was skipped.
inline constexpr double kSkipSeconds = 30;
// Samples needed before the workload is guessed.
inline constexpr int kGuessSamples = 20;

}  // namespace learn
