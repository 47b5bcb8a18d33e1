/*
 * Builds the tray menu's entries from the current state and carries out the entry the user chose
 * by calling the matching action. Actions left empty are skipped. The two toggles read the state
 * again when chosen and flip what holds at that moment.
 */
#include "app/tray_menu.h"

namespace app {

std::vector<MenuItem> trayMenuItems(const TrayMenuState& s, const std::string& systemName) {
  // The Boost entry reads "Stop boost" while a boost runs, otherwise names the target, and is
  // greyed out when there is none.
  MenuItem boost{kTrayBoost, "Boost"};
  if (s.boostActive) {
    boost.Text = "Stop boost";
  } else if (s.hasTarget) {
    boost.Text = "Boost " + s.targetName;
  } else {
    boost.Disabled = true;
  }
  MenuItem separator;
  separator.Separator = true;
  return {
      {kTrayOpen, "Open Quorvane+"},
      {kTrayBigWindow, "Open big window"},
      {kTrayWidget, "Desktop widget", s.widgetOpen},
      separator,
      boost,
      {kTrayAutopilot, "Autopilot", s.autopilot},
      separator,
      {kTrayStartWithSystem, "Start with " + systemName, s.startWithSystem, false, s.onStick},
      separator,
      {kTrayQuit, "Quit Quorvane+"},
  };
}

namespace {
// Calls f only when it holds a callable, so an unset action does nothing.
template <class F, class... A>
void call(const F& f, A&&... a) {
  if (f) f(std::forward<A>(a)...);
}
}  // namespace

void trayCommand(int id, const TrayActions& a) {
  switch (id) {
    case kTrayOpen: call(a.openAppWindow); break;
    case kTrayBoost: call(a.toggleBoost); break;
    case kTrayAutopilot:
      if (a.state && a.setAutopilot) a.setAutopilot(!a.state().autopilot);
      break;
    case kTrayStartWithSystem:
      if (a.state && a.setStartWithSystem) {
        TrayMenuState s = a.state();
        // When the program runs from a USB stick, the start-up entry is never changed.
        if (!s.onStick) a.setStartWithSystem(!s.startWithSystem);
      }
      break;
    case kTrayQuit: call(a.quit); break;
    case kTrayBigWindow: call(a.openBigWindow); break;
    case kTrayWidget: call(a.toggleWidget); break;
    default: break;
  }
}

}  // namespace app
