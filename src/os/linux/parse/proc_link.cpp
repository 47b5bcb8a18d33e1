/*
 * Strips the kernel's " (deleted)" suffix from a /proc/PID/exe target and returns an owned string.
 */
#include "os/linux/parse/proc_link.h"

namespace os::lnx {

std::string exeLinkPath(std::string_view t) {
  constexpr std::string_view kDeleted = " (deleted)";
  if (t.size() > kDeleted.size() && t.substr(t.size() - kDeleted.size()) == kDeleted)
    t.remove_suffix(kDeleted.size());
  return std::string(t);
}

}  // namespace os::lnx
