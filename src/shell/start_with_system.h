#pragma once
// Starting with the system: the entry that starts the running copy when the user signs
// in (os::StartEntry), turned on and off, and pointed at the right copy at start-up.
#include <string>

#include "os/start_entry.h"

namespace shell {

// The entry exists and is not empty; false without one.
bool startWithSystemOn(os::StartEntry* entry);

// Writes the entry for exePath (on) or removes it (off). True when the entry is now as
// asked.
bool setStartWithWindows(os::StartEntry* entry, const std::string& exePath, bool on);

// At start-up: an entry left by a copy in another place (its command does not name
// exePath) is rewritten for this copy, so a moved, installed or updated copy keeps
// starting with the system. Not from a stick. ignoreCase: paths compare without regard
// to case (Windows). True when it rewrote the entry.
bool fixStartWithWindows(os::StartEntry* entry, const std::string& exePath, bool onStick,
                         bool ignoreCase);

}  // namespace shell
