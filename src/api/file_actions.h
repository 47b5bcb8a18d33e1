#pragma once
// Showing a file or folder in the file manager.
#include <optional>
#include <string>

#include "api/actions.h"

namespace api {

// The path to hand to the file manager: absolute and without "." or ".." parts, so it
// can never be read as an option. None when it is empty, relative (it would be read
// against whatever the working folder is), holds a NUL byte, names a
// network location ("\\server\share", "//server/share", which would make the system
// contact that server), or does not exist.
std::optional<std::string> revealablePath(const std::string& path);

// "file.reveal".
util::Registration fileRegistration(Server& server);

}  // namespace api
