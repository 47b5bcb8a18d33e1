#pragma once
#include <chrono>
#include <functional>

namespace app {

// How long quit waits for the program's tasks to finish what they are doing.
inline constexpr std::chrono::milliseconds kQuitDeadline{2000};

// Ends the program: asks every task to stop and waits for them up to kQuitDeadline (the
// tick stops, so no new boost starts), ends a running boost so everything it changed is
// restored, removes the tray icon, closes the windows when asked, withdraws the page's
// address and exits with code 0 once no settings save is under way. Does not return.
[[noreturn]] void quitApp(bool closeWindows);

// Holds the settings save lock (a save under way completes first, none starts after) and
// calls exit with it held.
void exitWithSavesHeld(const std::function<void()>& exit);

}  // namespace app
