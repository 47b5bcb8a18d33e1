#pragma once
// /proc/PID/cgroup: where a process sits in the unified (version 2) cgroup tree.
#include <optional>
#include <string_view>

namespace os::lnx {

// The path of the "0::" line, e.g. "/user.slice/user-1000.slice/session-2.scope"; none
// when the text has no such line.
std::optional<std::string_view> unifiedCgroupPath(std::string_view text);

// Whether a cgroup path is one of the service manager's system services, virtual
// machines or containers, or its own start-up scope: under "/system.slice/",
// "/machine.slice/" or "/init.scope". Any other layout holds no services.
bool isServiceCgroup(std::string_view path);

}  // namespace os::lnx
