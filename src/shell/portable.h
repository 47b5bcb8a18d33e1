#pragma once
// A copy that runs from a USB stick: it never starts with the system, and it ends once
// the stick is pulled.
#include <string>

#include "shell/install.h"
#include "util/tasks.h"

namespace shell {

inline constexpr util::Millis kStickCheckPeriod{2000};

// The stick is gone: the program file is gone and so is the drive (Linux: its mount).
bool stickPulled(os::Install& install, const std::string& exe, const std::string& root);

// Checks every 2 s until the stick is pulled (then quits) or a stop is asked for.
void watchStick(os::Install& install, util::Clock& clock, const std::string& exe,
                const std::string& root, const std::function<void()>& quit,
                const util::StopToken& stop);

// At start-up: nothing unless the program runs from a stick; then the start entry is
// removed and the watcher starts on a task of its own. True when it runs from a stick.
bool startPortable(Installer& installer);

}  // namespace shell
