/*
 * Decodes registry bytes: text through utf16ToUtf8, stopping at a zero unit, and numbers from the
 * leading 8 or 4 little-endian bytes.
 */
#include "os/windows/parse/reg_decode.h"

#include "os/windows/parse/le_bytes.h"
#include "os/windows/parse/utf16_text.h"

namespace os::win {

std::optional<std::string> regDecodeString(uint32_t type, std::span<const uint8_t> bytes) {
  if ((type != kRegSz && type != kRegExpandSz) || bytes.size() < 2) return std::nullopt;
  // Halving drops an odd trailing byte, so 5 bytes give 2 units.
  return utf16ToUtf8(bytes, 0, bytes.size() / 2, true);
}

std::optional<uint64_t> regDecodeNumber(std::span<const uint8_t> bytes) {
  if (bytes.size() >= 8) return u64At(bytes, 0);
  if (bytes.size() >= 4) return u32At(bytes, 0);
  return std::nullopt;
}

}  // namespace os::win
