/*
 * Answers false for every process, whatever the id and the second value passed.
 */
#include "os/windows/system_services.h"

namespace os::win {

namespace {

class SessionServices final : public SystemServices {
 public:
  bool isSystemService(uint32_t, int64_t) override { return false; }
};

}  // namespace

std::unique_ptr<SystemServices> makeSystemServices() { return std::make_unique<SessionServices>(); }

}  // namespace os::win
