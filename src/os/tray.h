#pragma once
// The program's icon next to the clock: its picture and tooltip, its right-click menu
// and the short notices ("balloons") shown from it. Windows draws it in the taskbar's
// notification area; Linux publishes a StatusNotifierItem on the session bus.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace os {

// One entry of the icon's menu.
struct MenuItem {
  int ID = 0;  // 0 for separators
  std::string Text;
  bool Checked = false;
  bool Separator = false;
  bool Disabled = false;
};

// What the icon calls back. Written once before run() and only read afterwards.
struct TrayCallbacks {
  std::function<void()> open;                   // left click / activation; run on a task of its own
  std::function<std::vector<MenuItem>()> menu;  // the entries, read each time the menu opens
  std::function<void(int id)> command;          // a chosen entry; run on a task of its own
  std::function<void()> sessionEnd;             // the session ends: put back what a boost changed
};

// The program's pictures for the icon, as PNG files built into the program. Windows
// draws its icon from the executable's own icon resources instead.
struct TrayPictures {
  std::string_view normalPng;
  std::string_view boostingPng;
};

class Tray {
 public:
  virtual ~Tray() = default;
  // Creates the icon on a thread of its own and returns once it exists or adding it has
  // been started (a shell that is not ready yet is retried in the background). Without
  // a shell or session bus this returns and the program runs without an icon.
  virtual void run(TrayCallbacks callbacks, TrayPictures pictures) = 0;
  // Shows the boosting or the normal picture with this tooltip. Any thread; may be
  // called while the App lock is held (the tray's own lock is always taken after it).
  virtual void update(bool boosting, const std::string& tooltip) = 0;
  // A short notice from the icon. Does nothing before the icon exists.
  virtual void balloon(const std::string& title, const std::string& text) = 0;
  // Takes the icon away (at quit).
  virtual void remove() = 0;
};

}  // namespace os
