#pragma once
// The drive facts Windows gives as numbers, written as the program shows them.
#include <cstdint>
#include <string>
#include <vector>

namespace os::win {

// A volume serial number as 8 upper-case hexadecimal digits: 0x1A2B -> "00001A2B".
std::string volumeSerialText(uint32_t serial);

// The letters of GetLogicalDrives' bit mask, A to Z, each with its colon: "C:", "D:".
std::vector<std::string> driveLetters(uint32_t mask);

}  // namespace os::win
