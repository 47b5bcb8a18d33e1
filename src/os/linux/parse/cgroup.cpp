/*
 * Finds a process's cgroup v2 path and classifies it; the path returned is a view into the input
 * text, which must outlive it.
 */
#include "os/linux/parse/cgroup.h"

namespace os::lnx {

std::optional<std::string_view> unifiedCgroupPath(std::string_view text) {
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.substr(0, 3) == "0::") return line.substr(3);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return std::nullopt;
}

bool isServiceCgroup(std::string_view path) {
  // A prefix counts only at a path boundary: "/system.slice/a.service" matches, "/system.sliceX"
  // does not.
  auto under = [path](std::string_view top) {
    return path.substr(0, top.size()) == top &&
           (path.size() == top.size() || path[top.size()] == '/');
  };
  return under("/system.slice") || under("/machine.slice") || under("/init.scope");
}

}  // namespace os::lnx
