#pragma once
// Per-application preferences: settings the user chose while an application was boosted,
// used instead of the global ones whenever that application is boosted again.
#include <functional>
#include <optional>
#include <string>

#include "settings/settings.h"
#include "util/clock.h"

namespace learn {

// A copy of the application's preferences; none for an empty key or when it has none.
std::optional<app::AppPrefs> prefsFor(const std::string& key);

// The settings in force for the application: the global settings with each preference it
// has laid over them. A heat limit counts only from 70 to 105 °C.
app::Settings effectiveSettings(const std::string& key);

// The same overlay on a given copy of the settings.
void applyPrefs(const app::AppPrefs& prefs, app::Settings& s);

// Changes the application's preferences (saved); preferences left empty are dropped.
// True when the change is in the file (otherwise it stays pending and is saved later).
bool setAppPref(const util::Clock& clock, const std::string& key, const std::string& name,
                const std::function<void(app::AppPrefs&)>& change);

// Drops the application's preferences, when it has an entry (saved).
void resetAppPrefs(const std::string& key);

// One line for the log and the Boost tab, e.g. "Best performance on · heat limit 85°";
// empty when there is nothing.
std::string text(const app::AppPrefs& prefs);
std::string text(const std::optional<app::AppPrefs>& prefs);

// The settings names that may be kept per application.
bool isPerAppKey(const std::string& name);

}  // namespace learn
