#pragma once
// The program's three browser windows: which page each shows, the title and window class
// it is found by, its browser profile and its start size, and the browser's command line.
#include <string>
#include <vector>

namespace shell {

enum class WindowKind { App, Big, Widget };

struct WindowSpec {
  std::string url;
  std::string title;        // set by the page; exact
  std::string windowClass;  // given to the browser; one per window kind
  std::string profile;      // the browser's profile folder
  int width = 0, height = 0;
};

// Titles as the pages set them. The big window's ends in a no-break space so that it is
// told apart from the app window.
inline constexpr char kAppWindowTitle[] = "Quorvane+";
inline constexpr char kBigWindowTitle[] = "Quorvane+\u00A0";
inline constexpr char kWidgetWindowTitle[] = "Quorvane+ widget";

// Window classes, which X11 browsers keep (as WM_CLASS) whatever the title turns into,
// and by which docks group the windows. A browser process gives all its windows the
// class it was started with, so each kind has a profile, and so a process, of its own.
inline constexpr char kAppWindowClass[] = "quorvane-plus";
inline constexpr char kBigWindowClass[] = "quorvane-plus-big";
inline constexpr char kWidgetWindowClass[] = "quorvane-plus-widget";

// The widget's page: appURL with its first "/?t=" turned into "/widget.html?t=".
std::string widgetURL(const std::string& appURL);

// The window's page, title, class, profile ("Window", "Big" or "Widget" in the local data
// folder) and size.
WindowSpec windowSpec(WindowKind kind, const std::string& appURL, const std::string& localDataFolder);

// The browser's arguments for a window, in the order the browser is given them.
std::vector<std::string> browserArgs(const WindowSpec& w);

}  // namespace shell
