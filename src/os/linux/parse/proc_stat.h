#pragma once
// /proc/stat: the first line holds the whole machine's processor time in clock ticks.
#include <optional>
#include <string_view>

#include "os/counters.h"

namespace os::lnx {

// Idle is idle + iowait (waiting on a disk is not work). Guest time is already counted in
// user and nice, so it is not added again; steal (time the hypervisor gave to others) is
// counted as time the machine could not idle, as top and htop do.
CpuTimes parseCpuTimes(std::string_view procStat);

}  // namespace os::lnx

namespace os::lnx {

// /proc/uptime: seconds since boot (with a fraction), then idle seconds.
std::optional<double> parseUptimeSeconds(std::string_view text);

}  // namespace os::lnx
