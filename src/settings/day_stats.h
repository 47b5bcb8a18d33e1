#pragma once
// The day's figures in the settings start over when the local date changes.
#include "settings/settings.h"
#include "util/clock.h"

namespace app {

// Starts a new day's figures when the date changed; called inside a settings change.
void rollDay(Settings& s, const util::Clock& clock);

}  // namespace app
