// Windows: starting at sign-in through the current user's Run key.
#include "os/start_entry.h"

#include <windows.h>

#include "os/windows/factory.h"
#include "os/windows/reg.h"

namespace os::win {

namespace {

constexpr const char* kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* kRunValue = "Quorvane";

class RunValue final : public StartEntry {
 public:
  std::optional<std::string> command() override {
    return regString(HKEY_CURRENT_USER, kRunKey, kRunValue);
  }
  // The value is the quoted exe path followed by --background, so a path with spaces stays one
  // argument.
  bool write(const std::string& exePath) override {
    return regSetString(HKEY_CURRENT_USER, kRunKey, kRunValue, "\"" + exePath + "\" --background");
  }
  bool remove() override {
    regDelete(HKEY_CURRENT_USER, kRunKey, kRunValue);
    // Removal is confirmed by reading back: true only when the value can no longer be read, so a
    // value that was already absent also counts as removed.
    return !regString(HKEY_CURRENT_USER, kRunKey, kRunValue).has_value();
  }
};

}  // namespace

std::unique_ptr<StartEntry> makeStartEntry() { return std::make_unique<RunValue>(); }

}  // namespace os::win
