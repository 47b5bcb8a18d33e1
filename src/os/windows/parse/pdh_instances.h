#pragma once
// Instance names and units of the machine-wide PDH counters.
#include <optional>
#include <string>
#include <string_view>

namespace os::win {

// A logical-disk instance that names a drive letter ("c:") as the program keys drives
// ("C:"): two characters, the second a colon. None for "_Total" and for volumes
// without a letter (HarddiskVolume3).
std::optional<std::string> driveKeyFromInstance(std::string_view name);

// A network interface instance whose name contains "loopback" in any letter case.
bool isLoopbackInstance(std::string_view name);

// "High Precision Temperature" counts tenths of a kelvin, "Temperature" whole kelvins.
double celsiusFromTenthKelvin(double tenths);
double celsiusFromKelvin(double kelvin);

}  // namespace os::win
