#pragma once
// The system-wide /etc/environment, as pam_env reads it when a user logs in: one
// "KEY=VALUE" per line, an optional "export " before it, "#" starting a comment (also after a
// value), a value in matching single or double quotes taken without them. Nothing expands.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace os::lnx {

// The file's assignments in order of first appearance, a later line replacing an earlier
// value. Lines that are not an assignment to a name of letters, digits and "_" are ignored.
std::vector<std::pair<std::string, std::string>> etcEnvironmentEntries(std::string_view text);

}  // namespace os::lnx
