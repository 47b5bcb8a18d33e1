// The system interface over the query helpers.
#include <windows.h>

#include "os/windows/elevation.h"
#include "os/windows/factory.h"
#include "os/windows/system_queries.h"

namespace os::win {

namespace {

// Each method forwards to the free function of the same name in os::win; the process id comes
// straight from GetCurrentProcessId.
class WinSystem final : public System {
 public:
  // The win:: qualifier is needed because inside the class the bare names would find these member
  // functions.
  bool isAdmin() override { return win::isAdmin(); }
  std::string exePath() override { return win::exePath(); }
  int driveType(const std::string& root) override { return win::driveType(root); }
  std::string volumeLabel(const std::string& root) override { return win::volumeLabel(root); }
  PowerStatus powerStatus() override { return win::powerStatus(); }
  uint32_t ownPid() override { return GetCurrentProcessId(); }
};

}  // namespace

std::unique_ptr<System> makeSystem() { return std::make_unique<WinSystem>(); }

}  // namespace os::win
