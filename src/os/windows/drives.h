#pragma once
// Windows drives: the logical drive letters with their type, size and volume facts, and
// the speed test file written with FILE_FLAG_NO_BUFFERING | FILE_FLAG_WRITE_THROUGH.
#include <memory>

#include "os/drives.h"

namespace os::win {

std::unique_ptr<Drives> makeDrives();

}  // namespace os::win
