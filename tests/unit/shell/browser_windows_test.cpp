/*
 * Checks the window spec and browser command line built for each window kind, and how the widget's
 * address is derived from the app's address.
 */
#include "shell/browser_windows.h"

#include <gtest/gtest.h>

#include "util/paths.h"

namespace {

const std::string kURL = "http://127.0.0.1:49152/?t=0123456789abcdef0123456789abcdef";

TEST(BrowserWindowSpec, EachWindowHasItsPageTitleProfileAndSize) {
  const std::string data = "/data/Quorvane";
  // Each kind's profile is a subfolder of the data folder, joined the way the running system joins
  // paths.
  auto folder = [&](const char* name) { return util::pathText(util::fsPath(data) / name); };
  struct Case {
    shell::WindowKind kind;
    std::string url, title, windowClass, profile, size;
  } cases[] = {
      {shell::WindowKind::App, kURL, "Quorvane+", "quorvane-plus", folder("Window"), "--window-size=470,880"},
      // A profile of its own: a browser process gives every window the class it started with.
      {shell::WindowKind::Big, kURL + "&big=1", "Quorvane+\xC2\xA0", "quorvane-plus-big", folder("Big"),
       "--window-size=1100,760"},
      {shell::WindowKind::Widget, "http://127.0.0.1:49152/widget.html?t=0123456789abcdef0123456789abcdef",
       "Quorvane+ widget", "quorvane-plus-widget", folder("Widget"), "--window-size=432,140"},
  };
  for (const auto& c : cases) {
    auto w = shell::windowSpec(c.kind, kURL, data);
    EXPECT_EQ(w.url, c.url);
    EXPECT_EQ(w.title, c.title);
    EXPECT_EQ(w.windowClass, c.windowClass);
    EXPECT_EQ(w.profile, c.profile);
    // The argument order is part of the check: page, profile, fixed switches, size, then class.
    const std::vector<std::string> want = {
        "--app=" + c.url,
        "--user-data-dir=" + c.profile,
        "--no-first-run",
        "--no-default-browser-check",
        "--hide-crash-restore-bubble",
        "--disable-features=Translate,msEdgeSidebarV2,msHubApps,msUndersideButton",
        c.size,
        "--class=" + c.windowClass,
    };
    EXPECT_EQ(shell::browserArgs(w), want) << c.title;
  }
}

TEST(BrowserWindowSpec, WidgetAddressReplacesOnlyTheFirstTokenMark) {
  // Only the first "/?t=" is replaced by "/widget.html?t="; an address without it comes back
  // unchanged.
  EXPECT_EQ(shell::widgetURL("http://h/?t=a/?t=b"), "http://h/widget.html?t=a/?t=b");
  EXPECT_EQ(shell::widgetURL("http://h/page"), "http://h/page");
}

}  // namespace
