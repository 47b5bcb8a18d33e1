#pragma once
// The entry that starts the program when the user signs in: on Windows the text value
// "Quorvane" under the current user's Run key, on Linux the XDG autostart file
// $XDG_CONFIG_HOME/autostart/quorvane.desktop.
#include <optional>
#include <string>

namespace os {

class StartEntry {
 public:
  virtual ~StartEntry() = default;
  // The command the entry runs (Windows: the value's text; Linux: the program its Exec
  // names). None when there is no entry or the desktop is told to skip it; an empty text
  // when it is there but names nothing.
  virtual std::optional<std::string> command() = 0;
  // Makes the entry start exePath without its window: "\"<exePath>\" --background".
  // False when it could not be written.
  virtual bool write(const std::string& exePath) = 0;
  // Removes the entry; false when one is still there.
  virtual bool remove() = 0;
};

}  // namespace os
