#pragma once
// One copy per user session. A second copy of the same program file signals the first
// and ends; a copy of a different program file (say, the installed one while a
// downloaded one runs) asks the other to end its boost, ends it, and takes its place.
#include <string>

#include "os/instance.h"
#include "util/clock.h"

namespace app {

// True when this process now holds the single-instance lock. With wait, tries up to
// 40 times, 250 ms apart (about 10 s), for an old copy to go away.
bool singleInstance(os::Instance& instance, util::Clock& clock, bool wait);

// True when another copy, started from a different program file, was found and ended.
bool takeOverOtherCopy(os::Instance& instance, util::Clock& clock, const std::string& ownExe);

// True when both paths are non-empty and equal after lexical cleaning, ignoring case.
bool sameFile(const std::string& a, const std::string& b);

// Asks the running copy to show its app window; true when it was found.
bool signalRunningInstance(os::Instance& instance);

}  // namespace app
