#include "os/linux/errno_text.h"

#include <string.h>

namespace os::lnx {

std::string errnoText(int err) {
  // strerrordesc_np is thread-safe and never localised, so messages stay stable.
  const char* d = ::strerrordesc_np(err);
  return d ? std::string(d) : "error " + std::to_string(err);
}

}  // namespace os::lnx
