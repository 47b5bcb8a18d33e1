/*
 * Tests the tray menu model. trayMenuItems turns a TrayMenuState and a platform name into a flat
 * list of MenuItem entries, and trayCommand maps a clicked entry ID back to one callback in
 * TrayActions. The describe helpers flatten each item into a string of ID, text, check mark and
 * grey mark, so whole menus compare as string vectors. In the command test one state variable is
 * shared with the actions' state callback, so each case sets it before dispatching, and the
 * toggles read it to pick the value they pass.
 */
#include "app/tray_menu.h"

#include <gtest/gtest.h>

namespace {

using app::MenuItem;

// A menu state with some fields changed.
template <class F>
app::TrayMenuState with(F change) {
  // Starts from a default-constructed state, so each case names only the fields it changes.
  app::TrayMenuState s;
  change(s);
  return s;
}
using app::TrayMenuState;

std::string describe(const MenuItem& m) {
  // Separators render as "---" with no ID, so their ID and text never take part in a comparison.
  if (m.Separator) return "---";
  std::string s = std::to_string(m.ID) + " " + m.Text;
  // The marks are appended in this fixed order, so an item that is both checked and disabled reads
  // "ID Text [x] (grey)".
  if (m.Checked) s += " [x]";
  if (m.Disabled) s += " (grey)";
  return s;
}

std::vector<std::string> describe(const std::vector<MenuItem>& items) {
  std::vector<std::string> out;
  for (const auto& m : items) out.push_back(describe(m));
  return out;
}

// Only autopilot is set, so Boost is greyed for lack of a target and the start-up entry carries
// the platform name passed in. IDs are not in display order: 6 and 7 sit between 1 and the first
// separator.
TEST(TrayMenu, TenEntriesInOrder) {
  TrayMenuState s;
  s.autopilot = true;
  EXPECT_EQ(describe(app::trayMenuItems(s, "Windows")),
            (std::vector<std::string>{"1 Open Quorvane+", "6 Open big window", "7 Desktop widget",
                                      "---", "2 Boost (grey)", "3 Autopilot [x]", "---",
                                      "4 Start with Windows", "---", "5 Quit Quorvane+"}));
}

TEST(TrayMenu, EntriesFollowTheState) {
  struct Case {
    const char* name;
    TrayMenuState state;
    size_t index;
    std::string expected;
  } cases[] = {
      {"no boost, no target", {}, 4, "2 Boost (grey)"},
      {"target", with([](auto& s) { s.hasTarget = true; s.targetName = "Blender"; }), 4, "2 Boost Blender"},
      {"boosting", with([](auto& s) { s.boostActive = s.hasTarget = true; s.targetName = "Blender"; }), 4, "2 Stop boost"},
      {"autopilot off", {}, 5, "3 Autopilot"},
      {"widget open", with([](auto& s) { s.widgetOpen = true; }), 2, "7 Desktop widget [x]"},
      {"starts with system", with([](auto& s) { s.startWithSystem = true; }), 7, "4 Start with Linux [x]"},
      {"on a stick", with([](auto& s) { s.onStick = true; }), 7, "4 Start with Linux (grey)"},
  };
  // Each case indexes into the full list, so the positions (2 for the widget, 4 for Boost, 5 for
  // Autopilot, 7 for start-up) depend on the layout fixed by the previous test.
  for (const auto& c : cases)
    EXPECT_EQ(describe(app::trayMenuItems(c.state, "Linux")[c.index]), c.expected) << c.name;
}

TEST(TrayMenu, CommandsCallTheirActions) {
  std::vector<std::string> calls;
  TrayMenuState state;
  app::TrayActions a;
  a.openAppWindow = [&] { calls.push_back("open"); };
  a.openBigWindow = [&] { calls.push_back("big"); };
  a.toggleWidget = [&] { calls.push_back("widget"); };
  a.toggleBoost = [&] { calls.push_back("boost"); };
  a.setAutopilot = [&](bool on) { calls.push_back(on ? "autopilot on" : "autopilot off"); };
  a.setStartWithSystem = [&](bool on) { calls.push_back(on ? "start on" : "start off"); };
  a.quit = [&] { calls.push_back("quit"); };
  // The actions read the state through this callback at dispatch time, which is why each case
  // writes state before calling trayCommand.
  a.state = [&] { return state; };

  struct Case {
    int id;
    TrayMenuState state;
    std::vector<std::string> calls;
  } cases[] = {
      {1, {}, {"open"}},
      {2, {}, {"boost"}},
      {3, with([](auto& s) { s.autopilot = true; }), {"autopilot off"}},
      {3, {}, {"autopilot on"}},
      {4, {}, {"start on"}},
      {4, with([](auto& s) { s.startWithSystem = true; }), {"start off"}},
      {4, with([](auto& s) { s.onStick = true; }), {}},  // does nothing on a stick
      {5, {}, {"quit"}},
      {6, {}, {"big"}},
      {7, {}, {"widget"}},
      {0, {}, {}},
      {8, {}, {}},
      {-1, {}, {}},
  };
  // calls is cleared first so that each case checks only its own dispatch. IDs 0, 8 and -1 lie
  // outside the menu and must call nothing.
  for (const auto& c : cases) {
    calls.clear();
    state = c.state;
    app::trayCommand(c.id, a);
    EXPECT_EQ(calls, c.calls) << "id " << c.id;
  }
}

// A default TrayActions has every callback empty, and trayCommand must skip empty ones for every
// ID from 0 through 8. The test passes as long as nothing throws or crashes.
TEST(TrayMenu, MissingActionsDoNothing) {
  app::TrayActions none;
  for (int id = 0; id <= 8; ++id) app::trayCommand(id, none);
}

}  // namespace
