/*
 * Sizes and decodes PdhGetFormattedCounterArrayW's buffer. pdhArrayBufferSize gives the size for
 * the second call, and parsePdhCounterArray sums the item values by instance name.
 */
#include "os/windows/parse/pdh_array.h"

#include "os/windows/parse/utf16_text.h"

namespace os::win {

std::optional<uint32_t> pdhArrayBufferSize(uint32_t status, uint32_t sizeAsked) {
  if (status != kPdhMoreData || sizeAsked == 0) return std::nullopt;
  // Refuses sizes where adding the 64-byte slack would wrap past UINT32_MAX.
  if (sizeAsked > UINT32_MAX - kPdhArraySlack) return std::nullopt;
  return sizeAsked + kPdhArraySlack;
}

std::map<std::string, double> parsePdhCounterArray(ByteSpan buf, uint64_t base, uint32_t itemCount) {
  std::map<std::string, double> out;
  for (uint64_t i = 0; i < itemCount; ++i) {
    uint64_t at = i * kPdhItemSize;
    if (!fits(buf, at, kPdhItemSize)) break;
    uint32_t status = u32At(buf, at + 8);
    if (!pdhStatusOk(status)) continue;
    uint64_t ptr = u64At(buf, at);
    std::string name;
    if (ptr != 0) {
      uint64_t nameAt = 0;
      if (!offsetOfPointer(buf, base, ptr, nameAt)) continue;
      name = utf16ToUtf8(buf, nameAt, kMaxTerminatedUnits, true);
    }
    // Two items both named "x", with 3.0 and 4.0, give one entry of 7.0.
    out[name] += f64At(buf, at + 16);
  }
  return out;
}

}  // namespace os::win
