#include "os/windows/popup_menu.h"

#include "os/windows/parse/menu_entry.h"
#include "os/windows/text.h"
#include "util/tasks.h"

namespace os::win {

namespace {

constexpr UINT kTrackFlags = TPM_RETURNCMD | TPM_BOTTOMALIGN | TPM_RIGHTALIGN | TPM_RIGHTBUTTON;  // 0x012A

}  // namespace

HMENU buildPopupMenu(const std::vector<MenuItem>& items) {
  HMENU menu = CreatePopupMenu();
  if (!menu) return nullptr;
  for (const MenuItem& item : items) {
    const UINT flags = menuItemFlags(item);
    if (item.Separator) {
      AppendMenuW(menu, flags, 0, nullptr);
    } else {
      const std::wstring text = u16(menuItemText(item.Text));
      AppendMenuW(menu, MF_STRING | flags, UINT_PTR(item.ID), text.c_str());
    }
  }
  return menu;
}

void showTrayMenu(HWND window, const TrayCallbacks& callbacks) {
  if (!callbacks.menu) return;
  HMENU menu = buildPopupMenu(callbacks.menu());
  if (!menu) return;
  POINT at{};
  GetCursorPos(&at);
  // Without this the menu would stay open when the user clicks elsewhere.
  SetForegroundWindow(window);
  const int chosen = int(TrackPopupMenu(menu, kTrackFlags, at.x, at.y, 0, window, nullptr));
  // Lets the menu close properly on the next click (a documented quirk of the shell).
  PostMessageW(window, WM_NULL, 0, 0);
  DestroyMenu(menu);
  if (chosen != 0 && callbacks.command) {
    auto command = callbacks.command;
    util::startTask("tray command", [command, chosen] { command(chosen); });
  }
}

}  // namespace os::win
