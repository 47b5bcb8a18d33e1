#pragma once
// The desktop's description of installed programs: which .desktop entry starts a given
// program file, its display name, and its icon from the icon theme.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace os::lnx {

// Where program descriptions and icons are looked up: the XDG data folders (each holding
// applications/, icons/ and pixmaps/) in order of precedence, and the folders of PATH.
struct DesktopDirs {
  std::vector<std::string> dataDirs;
  std::vector<std::string> pathDirs;
};
// The user's: $XDG_DATA_HOME (~/.local/share), then $XDG_DATA_DIRS (/usr/local/share,
// /usr/share), and $PATH.
DesktopDirs userDesktopDirs();

class DesktopEntries {
 public:
  explicit DesktopEntries(DesktopDirs dirs) : dirs_(std::move(dirs)) {}

  // The entry's Name for the program at path; empty when no entry names it.
  std::string displayName(const std::string& path);
  // The entry's icon as PNG bytes (SVG and other formats are skipped).
  std::optional<std::string> iconPNG(const std::string& path);

 private:
  struct Entry {
    std::string name, icon;
    std::string program;   // as Exec or TryExec names it
    std::string resolved;  // that program's real path, found on PATH when it has no folder
    bool noDisplay = false;
  };

  const Entry* find(const std::string& path);
  void loadIfChanged();
  std::string resolve(const std::string& program) const;

  DesktopDirs dirs_;
  std::mutex mu_;
  std::vector<Entry> entries_;
  std::vector<long long> stamps_;  // the applications folders' change times when loaded
  bool loaded_ = false;
};

}  // namespace os::lnx
