/*
 * Keeps the notification-area icon's state (owning window, loaded pictures, tooltip, boosting
 * flag) under one mutex and turns each change into a Shell_NotifyIconW call naming that window and
 * kTrayIconId. Pictures load once per taskbar colour through loadIconsLocked, which update runs
 * again so a colour change is picked up. add sends the remembered tooltip and picture, so an
 * update made before the shell took the icon still shows once it is added. add, update, balloon
 * and remove all return false without calling the shell until attach has given a window.
 */
#include "os/windows/tray_icon.h"

#include <shellapi.h>

#include "os/windows/control_window.h"
#include "os/windows/parse/utf16_field.h"
#include "os/windows/reg.h"

namespace os::win {

namespace {

// Resource ids of the icon groups built into the program.
constexpr int kAppIcon = 1, kAppIconBoosting = 2;
// Dark taskbars get the white outlines and light ones the black; each falls back to the plain
// program icon of the same form.
constexpr int kWhiteOutline = 3, kWhiteOutlineBoosting = 4;
constexpr int kBlackOutline = 5, kBlackOutlineBoosting = 6;
constexpr int kBalloonIconSize = 48;

// Only add sets the callback message; a modify changes just the picture and tip.
constexpr UINT kAddFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;  // 7
constexpr UINT kUpdateFlags = NIF_ICON | NIF_TIP;             // 6
// NIIF_USER makes the shell draw hBalloonIcon instead of a stock symbol.
constexpr DWORD kBalloonFlags = NIIF_USER | NIIF_LARGE_ICON;  // 0x24

// The record in its full current size (976 bytes on 64-bit Windows), naming our icon.
NOTIFYICONDATAW iconRecord(HWND window) {
  // Zeroed so that no flag or field is sent by accident; cbSize tells the shell which record
  // layout it receives.
  NOTIFYICONDATAW nid{};
  nid.cbSize = sizeof(nid);
  nid.hWnd = window;
  nid.uID = kTrayIconId;
  return nid;
}

// For example, on a light taskbar a missing picture 5 gives picture 1 at the same size.
HICON loadOr(HMODULE m, int id, int fallback, int size) {
  HICON h = loadIcon(m, id, size);
  return h ? h : loadIcon(m, fallback, size);
}

// Nulling the handle lets the destructor call this again on members already cleared, without a
// second DestroyIcon.
void destroy(HICON& h) {
  if (h) DestroyIcon(h);
  h = nullptr;
}

}  // namespace

// Only 64-bit builds are checked; on other builds the first test already passes.
static_assert(sizeof(void*) != 8 || sizeof(NOTIFYICONDATAW) == 976, "the shell's full icon record");

HICON loadIcon(HMODULE module, int id, int size) {
  return static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_ICON, size, size, 0));
}

bool lightTaskbar() {
  const auto v = regNumber(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                           "SystemUsesLightTheme");
  // A missing value, or any value but 1, counts as dark.
  return v && *v == 1;
}

TrayIcon::TrayIcon(HMODULE resources) : resources_(resources) {}

TrayIcon::~TrayIcon() {
  destroy(normal_);
  destroy(boosting_);
  destroy(balloonIcon_);
}

void TrayIcon::attach(HWND window) {
  std::lock_guard lock(mu_);
  window_ = window;
}

void TrayIcon::loadIcons() {
  const bool light = lightTaskbar();  // read before the lock: the registry may be slow
  std::lock_guard lock(mu_);
  loadIconsLocked(light);
}

void TrayIcon::loadIcons(bool light) {
  std::lock_guard lock(mu_);
  loadIconsLocked(light);
}

void TrayIcon::loadIconsLocked(bool light) {
  // loadedFor_ starts at -1, so the first call always loads; if the normal picture failed to load,
  // every later call tries again.
  if (loadedFor_ == int(light) && normal_) return;
  loadedFor_ = int(light);
  // The small-icon width, with 16 used when the system reports none.
  int size = GetSystemMetrics(SM_CXSMICON);
  if (size <= 0) size = 16;
  // The shell keeps its own copy of a picture it was given, so the old ones can go.
  destroy(normal_);
  destroy(boosting_);
  normal_ = loadOr(resources_, light ? kBlackOutline : kWhiteOutline, kAppIcon, size);
  boosting_ = loadOr(resources_, light ? kBlackOutlineBoosting : kWhiteOutlineBoosting, kAppIconBoosting, size);
}

// Without a loaded boosting picture the normal one is shown even while boosting.
HICON TrayIcon::shownIconLocked() const { return boostingShown_ && boosting_ ? boosting_ : normal_; }

HICON TrayIcon::shownIcon() {
  std::lock_guard lock(mu_);
  return shownIconLocked();
}

bool TrayIcon::add() {
  std::lock_guard lock(mu_);
  if (!window_) return false;
  NOTIFYICONDATAW nid = iconRecord(window_);
  nid.uFlags = kAddFlags;
  nid.uCallbackMessage = kTrayCallbackMessage;
  nid.hIcon = shownIconLocked();
  copyUTF16(nid.szTip, tooltip_);
  // No NIM_SETVERSION: the callback then carries the mouse message itself.
  return Shell_NotifyIconW(NIM_ADD, &nid) != FALSE;
}

// With the defaults the first try is immediate and up to 29 more follow 2 s apart, about 58 s in
// all; tries of 0 or less returns false at once.
bool TrayIcon::addWithRetries(util::Clock& clock, int tries, util::Millis gap) {
  for (int i = 0; i < tries; ++i) {
    if (i > 0) clock.sleep(gap);
    if (add()) return true;
  }
  return false;
}

bool TrayIcon::update(bool boosting, const std::string& tooltip) {
  const bool light = lightTaskbar();
  std::lock_guard lock(mu_);
  // Stored before the window check so that a later add shows them.
  boostingShown_ = boosting;
  tooltip_ = tooltip;
  if (!window_) return false;
  // A taskbar that changed colour is picked up here, at a boost's start or end.
  loadIconsLocked(light);
  NOTIFYICONDATAW nid = iconRecord(window_);
  nid.uFlags = kUpdateFlags;
  nid.hIcon = shownIconLocked();
  copyUTF16(nid.szTip, tooltip_);
  return Shell_NotifyIconW(NIM_MODIFY, &nid) != FALSE;
}

bool TrayIcon::balloon(const std::string& title, const std::string& text) {
  std::lock_guard lock(mu_);
  if (!window_) return false;
  // The load is tried once only; if it failed, a null balloon icon is sent every time.
  if (!balloonIconTried_) {
    balloonIconTried_ = true;
    balloonIcon_ = loadIcon(resources_, kAppIcon, kBalloonIconSize);
  }
  NOTIFYICONDATAW nid = iconRecord(window_);
  nid.uFlags = NIF_INFO;
  copyUTF16(nid.szInfoTitle, title);
  copyUTF16(nid.szInfo, text);
  nid.dwInfoFlags = kBalloonFlags;
  nid.hBalloonIcon = balloonIcon_;
  return Shell_NotifyIconW(NIM_MODIFY, &nid) != FALSE;
}

bool TrayIcon::remove() {
  std::lock_guard lock(mu_);
  // window_ stays set, so a later add can put the icon back.
  if (!window_) return false;
  NOTIFYICONDATAW nid = iconRecord(window_);
  return Shell_NotifyIconW(NIM_DELETE, &nid) != FALSE;
}

}  // namespace os::win
