#pragma once
// The tray icon's right-click menu: what it shows and what each entry does. The tray
// itself only draws these items and hands back the chosen id.
#include <functional>
#include <string>
#include <vector>

#include "os/tray.h"

namespace app {

using os::MenuItem;

// Menu ids.
enum TrayId : int {
  kTrayOpen = 1, kTrayBoost = 2, kTrayAutopilot = 3, kTrayStartWithSystem = 4,
  kTrayQuit = 5, kTrayBigWindow = 6, kTrayWidget = 7,
};

// What the menu reflects, read just before it opens.
struct TrayMenuState {
  bool boostActive = false;
  bool hasTarget = false;
  std::string targetName;
  bool autopilot = false;
  bool widgetOpen = false;
  bool startWithSystem = false;  // the start-up entry exists and is not empty
  bool onStick = false;          // the program runs from a USB stick
};

// The ten entries, top to bottom. systemName is "Windows" (or "Linux").
std::vector<MenuItem> trayMenuItems(const TrayMenuState& s, const std::string& systemName);

// What the menu's entries do.
struct TrayActions {
  std::function<void()> openAppWindow;
  std::function<void()> openBigWindow;
  std::function<void()> toggleWidget;
  std::function<void()> toggleBoost;
  std::function<void(bool on)> setAutopilot;
  std::function<void(bool on)> setStartWithSystem;
  std::function<void()> quit;
  std::function<TrayMenuState()> state;
};

// Carries out the chosen entry. Unknown ids do nothing.
void trayCommand(int id, const TrayActions& actions);

}  // namespace app
