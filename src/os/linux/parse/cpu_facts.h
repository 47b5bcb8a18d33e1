#pragma once
// Processor facts: /proc/cpuinfo, the online list and the core topology in sysfs.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace os::lnx {

// The processor's marketing name: "model name" (x86), else "Model", "Hardware" or
// "cpu model" (ARM, MIPS); empty when none is given.
std::string cpuModelName(std::string_view cpuinfo);

// Distinct (physical id, core id) pairs of /proc/cpuinfo; none when it gives no core ids.
std::optional<int> cpuinfoPhysicalCores(std::string_view cpuinfo);

// A CPU list such as "0-3,8,10-11"; none when malformed.
std::optional<std::vector<int>> parseCpuList(std::string_view text);

// The number of distinct cores among (package id, core id) pairs.
int distinctCores(std::vector<std::pair<long long, long long>> pairs);

// A temperature in millidegrees Celsius (hwmon, thermal zones) as degrees.
std::optional<double> parseMilliCelsius(std::string_view text);

// A frequency or other whole number written alone in a sysfs file.
std::optional<long long> parseSysfsNumber(std::string_view text);

}  // namespace os::lnx
