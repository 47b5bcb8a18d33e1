#include "api/file_actions.h"

#include <filesystem>

#include "api/server.h"
#include "os/platform.h"
#include "util/paths.h"

namespace api {

namespace {

bool isSlash(char c) { return c == '/' || c == '\\'; }

ActionReply reveal(Server& server, const util::json& body) {
  if (auto path = revealablePath(textParam(body, "path")); path && server.platform.shell)
    server.platform.shell->reveal(*path);
  return succeeded();
}

}  // namespace

std::optional<std::string> revealablePath(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return std::nullopt;
  if (path.size() >= 2 && isSlash(path[0]) && isSlash(path[1])) return std::nullopt;
  try {
    // A relative path would be read against whatever the working folder happens to be.
    const std::filesystem::path full = util::fsPath(path);
    if (!full.is_absolute()) return std::nullopt;
    std::error_code ec;
    // Asked as given, so "missing/.." does not pass for its parent.
    if (!std::filesystem::exists(full, ec) || ec) return std::nullopt;
    return util::pathText(full.lexically_normal());
  } catch (...) {
    // Text that is no path at all (e.g. not UTF-8 where the system needs it).
    return std::nullopt;
  }
}

util::Registration fileRegistration(Server& server) {
  return actionRegistration("files", {{"file.reveal", reveal}}, server);
}

}  // namespace api
