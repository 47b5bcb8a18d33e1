#pragma once
// Linux: the freedesktop Trash, and the clean-up's temporary and Downloads folders.
#include <functional>
#include <memory>
#include <vector>

#include "os/cleanup_files.h"
#include "os/trash.h"

namespace os::lnx {

struct MountEntry;

// mounts lists the file systems whose trashes it uses (the program: trashableMounts;
// tests: their own, so they never touch the machine's real trashes).
std::unique_ptr<Trash> makeTrash(std::function<std::vector<MountEntry>()> mounts);
std::unique_ptr<Trash> makeTrash();
std::unique_ptr<CleanupFiles> makeCleanupFiles();

}  // namespace os::lnx
