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
};

}  // namespace os
