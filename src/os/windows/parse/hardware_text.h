#pragma once
// Registry and environment texts that describe the machine.
#include <string>
#include <string_view>

namespace os::win {

// ProcessorNameString with every run of white space made one space and the ends
// trimmed ("Intel(R) Core(TM)   i7 " -> "Intel(R) Core(TM) i7"): util::collapseSpaces.
std::string cpuNameFromRegistry(std::string_view raw);

// CurrentBuildNumber as a number made of its decimal digits in order, other
// characters skipped; 0 when there are none or the number does not fit an int:
// util::digitsNumber.
int buildNumberFromRegistry(std::string_view raw);

// The SystemDrive environment value upper-cased, or "C:" when it is empty.
std::string systemDriveFrom(std::string_view env);

}  // namespace os::win
