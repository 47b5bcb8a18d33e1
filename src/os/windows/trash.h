#pragma once
// Windows: the Recycle Bin through the shell, and the temporary and Downloads folders.
#include <memory>

#include "os/cleanup_files.h"
#include "os/trash.h"

namespace os::win {

std::unique_ptr<Trash> makeTrash();
std::unique_ptr<CleanupFiles> makeCleanupFiles();

}  // namespace os::win
