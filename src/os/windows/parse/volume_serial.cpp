/*
 * Writes the volume serial and the drive mask, which Windows gives as numbers, as display text.
 */
#include "os/windows/parse/volume_serial.h"

namespace os::win {

std::string volumeSerialText(uint32_t serial) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out(8, '0');
  // Fills from the right, one nibble per digit, so leading zeros stay in place.
  for (int i = 7; i >= 0; --i, serial >>= 4) out[size_t(i)] = kHex[serial & 0xF];
  return out;
}

std::vector<std::string> driveLetters(uint32_t mask) {
  std::vector<std::string> out;
  for (int i = 0; i < 26; ++i)
    if (mask & (1u << i)) out.push_back(std::string(1, char('A' + i)) + ":");
  return out;
}

}  // namespace os::win
