#pragma once
// /proc/meminfo in the shape of the system's memory status.
#include <string_view>

#include "os/counters.h"

namespace os::lnx {

// TotalPhys = MemTotal, AvailPhys = MemAvailable (free + buffers + cached on kernels
// before 3.14), the page file is swap added to memory, load = used / total. The address
// space figures have no counterpart and stay 0. False when MemTotal is missing.
bool parseMeminfo(std::string_view text, memoryStatusEx& out);

}  // namespace os::lnx
