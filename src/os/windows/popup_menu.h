#pragma once
// The icon's right-click menu, built from the entries the program gives and shown at
// the mouse.
#include <windows.h>

#include <vector>

#include "os/tray.h"

namespace os::win {

// A pop-up menu holding the entries in order; the caller destroys it. Null when
// Windows can't make one.
HMENU buildPopupMenu(const std::vector<MenuItem>& items);

// Shows the menu of callbacks.menu at the mouse for the tray window and hands a chosen
// entry's id to callbacks.command on a task of its own. Runs on the window's thread.
void showTrayMenu(HWND window, const TrayCallbacks& callbacks);

}  // namespace os::win
