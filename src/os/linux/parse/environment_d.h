#pragma once
// systemd's user environment files (environment.d): "KEY=VALUE" lines, "#" comments,
// values that may name variables set before them ("$KEY", "${KEY}", "${KEY:-default}",
// "${KEY:+alternate}").
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace os::lnx {

using EnvMap = std::map<std::string, std::string>;

// The order systemd reads a folder's files in: names ending ".conf", sorted by name.
std::vector<std::string> environmentDOrder(std::vector<std::string> fileNames);

// Applies one file's assignments over env, in order; references resolve against env as
// it stands at each line. Lines that are not assignments to a valid name are skipped.
void applyEnvironmentD(std::string_view text, EnvMap& env);

// The file's assignments by name, later lines winning, unexpanded; for rewriting it.
std::vector<std::pair<std::string, std::string>> environmentDEntries(std::string_view text);

// A value that can be written as one plain line and read back unchanged: no line break,
// no NUL, no "$", "\\" or quote.
bool plainEnvironmentValue(std::string_view value);

// The whole file: entries in their order, one "KEY=VALUE" line each, after a comment line.
std::string renderEnvironmentD(const std::vector<std::pair<std::string, std::string>>& entries);

}  // namespace os::lnx
