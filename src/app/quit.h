#pragma once

namespace app {

// Ends the program: ends a running boost so everything it changed is restored, removes
// the tray icon, closes the windows when asked, withdraws the page's address and exits
// with code 0 at once. Does not return.
[[noreturn]] void quitApp(bool closeWindows);

}  // namespace app
