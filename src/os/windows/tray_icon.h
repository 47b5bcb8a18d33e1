#pragma once
// The icon in the notification area: its pictures for the taskbar's colour, its
// tooltip and whether it shows the boosting form, all under the tray lock, and the
// shell calls that add, change and remove it. It is identified by the control window
// and id 1.
#include <windows.h>

#include <mutex>
#include <string>

#include "util/clock.h"

namespace os::win {

constexpr UINT kTrayIconId = 1;

// The icon resource `id` of `module` at size x size pixels (LoadImageW, no flags), or
// null. The caller destroys it.
HICON loadIcon(HMODULE module, int id, int size);

// True when Windows draws a light taskbar (SystemUsesLightTheme is 1).
bool lightTaskbar();

class TrayIcon {
 public:
  // Pictures come from `resources`, this executable by default.
  explicit TrayIcon(HMODULE resources = GetModuleHandleW(nullptr));
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  // The window the icon belongs to. Until it is set, nothing reaches the shell.
  void attach(HWND window);
  // Loads the pair of pictures for the taskbar's colour, unless they are loaded already.
  void loadIcons();
  void loadIcons(bool light);

  // Adds the icon; true when the shell took it.
  bool add();
  // add(), tried `tries` times `gap` apart until the shell takes it (a shell that is not
  // up yet, as at sign-in).
  bool addWithRetries(util::Clock& clock, int tries = 30, util::Millis gap = std::chrono::seconds(2));
  // Shows the boosting or the normal picture, with this tooltip (cut to fit); kept for
  // a later add when the icon is not there yet. True when the shell took the change.
  bool update(bool boosting, const std::string& tooltip);
  // A notice from the icon: title and text cut to fit, the program's icon large. True
  // when the shell took it.
  bool balloon(const std::string& title, const std::string& text);
  // Takes the icon out of the notification area; true when it was there.
  bool remove();

  // The picture the icon shows now: the boosting one while boosting when it loaded,
  // otherwise the normal one; null before loadIcons or when nothing loaded.
  HICON shownIcon();

 private:
  HICON shownIconLocked() const;
  void loadIconsLocked(bool light);

  const HMODULE resources_;
  std::mutex mu_;  // the tray lock: always taken after the App lock, never before
  HWND window_ = nullptr;
  HICON normal_ = nullptr;
  HICON boosting_ = nullptr;
  int loadedFor_ = -1;  // 1 light, 0 dark, -1 not yet loaded
  HICON balloonIcon_ = nullptr;
  bool balloonIconTried_ = false;
  std::string tooltip_ = "Quorvane+";
  bool boostingShown_ = false;
};

}  // namespace os::win
