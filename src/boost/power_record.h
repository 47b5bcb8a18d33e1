#pragma once
// A power change that the system does not undo by itself is written to the settings while
// it is in effect, so that the next start can put it back after a run that ended abruptly.
#include <optional>

#include "os/power.h"

namespace boosting {

// Saves what to restore when the change needs it; nothing for none.
void recordPowerChange(const std::optional<os::PowerChange>& made);
// Clears the record after the change was put back; nothing for none.
void forgetPowerChange(const std::optional<os::PowerChange>& restored);

// At start-up, before anything else runs: puts back a power change that a run which
// ended abruptly left behind, and clears the record of it.
void restorePowerAfterCrash(os::Power& power);

}  // namespace boosting
