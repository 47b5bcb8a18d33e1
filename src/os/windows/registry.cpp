// The registry interface over the registry helpers.
#include <windows.h>

#include "os/windows/factory.h"
#include "os/windows/reg.h"

namespace os::win {

namespace {

// Maps LocalMachine to HKEY_LOCAL_MACHINE and every other RegRoot value to HKEY_CURRENT_USER.
HKEY rootKey(RegRoot root) {
  return root == RegRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

// Each method translates the root with rootKey and passes path and name to the reg helper
// unchanged, so missing values and failures surface exactly as the helper reports them.
class WinRegistry final : public Registry {
 public:
  std::optional<std::string> getString(RegRoot root, const std::string& path,
                                       const std::string& name) override {
    return regString(rootKey(root), path, name);
  }
  std::optional<uint64_t> getNumber(RegRoot root, const std::string& path,
                                    const std::string& name) override {
    return regNumber(rootKey(root), path, name);
  }
  bool setString(RegRoot root, const std::string& path, const std::string& name,
                 const std::string& value) override {
    return regSetString(rootKey(root), path, name, value);
  }
  void remove(RegRoot root, const std::string& path, const std::string& name) override {
    // The helper's outcome is dropped, so the caller cannot tell whether anything was deleted.
    regDelete(rootKey(root), path, name);
  }
};

}  // namespace

std::unique_ptr<Registry> makeRegistry() { return std::make_unique<WinRegistry>(); }

}  // namespace os::win
