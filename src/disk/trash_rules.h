#pragma once
// Which paths may go to the Recycle Bin / Trash: written sanely, and nothing the system
// needs, nor a folder holding such a thing.
#include <functional>
#include <optional>
#include <string>

#include "disk/path_rules.h"
#include "os/trash.h"

namespace disk {

// The path in its clean form ("." parts and doubled or trailing separators dropped), or
// none when it cannot name a removable item at all: not absolute, a ".." part, a control
// character (NUL, newline ...), not UTF-8, or longer than the system allows.
std::optional<std::string> cleanPath(const std::string& path, const PathRules& rules);

// True when path itself is protected by places (see os::ProtectedPlaces) or holds a
// protected place below it. path must be clean.
bool isProtected(const std::string& path, const os::ProtectedPlaces& places,
                 const PathRules& rules);

// The whole test: a clean path, not protected as written nor with its parent's links
// resolved (resolveParent: none when the parent does not exist).
bool canTrash(const std::string& path, const os::ProtectedPlaces& places, const PathRules& rules,
              const std::function<std::optional<std::string>(const std::string&)>& resolveParent);

}  // namespace disk
