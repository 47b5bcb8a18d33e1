#include "os/windows/parse/reg_decode.h"

#include "os/windows/parse/utf_convert.h"

namespace os::win {

std::optional<std::string> regDecodeString(uint32_t type, std::span<const uint8_t> bytes) {
  if ((type != kRegSz && type != kRegExpandSz) || bytes.size() < 2) return std::nullopt;
  std::u16string units;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto u = char16_t(bytes[i] | (bytes[i + 1] << 8));
    if (u == 0) break;
    units += u;
  }
  return fromUtf16(units);
}

std::optional<uint64_t> regDecodeNumber(std::span<const uint8_t> bytes) {
  const size_t n = bytes.size() >= 8 ? 8 : bytes.size() >= 4 ? 4 : 0;
  if (n == 0) return std::nullopt;
  uint64_t v = 0;
  for (size_t i = n; i-- > 0;) v = (v << 8) | bytes[i];
  return v;
}

}  // namespace os::win
