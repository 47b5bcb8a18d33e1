#pragma once
// When a process started, as wall time, from the creation time of the process table
// (os/processes.h: 100-ns units, counted from boot on Linux and from 1601 on Windows).
#include <cstdint>
#include <optional>

#include "util/clock.h"

namespace os {

std::optional<util::WallTime> processStartTime(int64_t createTime);

}  // namespace os
