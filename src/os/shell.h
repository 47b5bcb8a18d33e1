#pragma once
#include <string>

namespace os {

class Shell {
 public:
  virtual ~Shell() = default;
  // Opens a document, folder, web address or settings page as the desktop would.
  virtual void open(const std::string& target) = 0;
  // Shows a file or folder selected in the file manager.
  virtual void reveal(const std::string& path) = 0;
  // Opens one of the system's settings pages, named by its Windows address (e.g.
  // "ms-settings:powersleep"); the caller has checked it against its list. Where the
  // desktop has no such page, nothing happens.
  virtual void openSettings(const std::string& page) = 0;
};

}  // namespace os
