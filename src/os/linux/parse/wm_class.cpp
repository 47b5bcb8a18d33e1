#include "os/linux/parse/wm_class.h"

namespace os::lnx {

std::optional<std::string> wmClassName(std::string_view property) {
  const size_t end = property.find('\0');
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view rest = property.substr(end + 1);
  // Some clients leave out the last NUL; the class then runs to the property's end.
  if (const size_t last = rest.find('\0'); last != std::string_view::npos) {
    if (last + 1 != rest.size()) return std::nullopt;  // a third part: not a WM_CLASS
    rest = rest.substr(0, last);
  }
  if (rest.empty()) return std::nullopt;
  return std::string(rest);
}

}  // namespace os::lnx
