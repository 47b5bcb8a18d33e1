#include "os/windows/parse/utf16_text.h"

namespace os::win {
namespace {

void appendCodePoint(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

template <class UnitAt>
std::string convert(size_t count, bool stopAtZero, UnitAt unitAt) {
  std::string out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    uint32_t u = unitAt(i);
    if (u == 0 && stopAtZero) break;
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count) {
      uint32_t lo = unitAt(i + 1);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        appendCodePoint(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
        ++i;
        continue;
      }
    }
    if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;
    appendCodePoint(out, u);
  }
  return out;
}

}  // namespace

std::string utf16ToUtf8(ByteSpan b, uint64_t off, uint64_t maxUnits, bool stopAtZero) {
  if (off > b.size()) return {};
  uint64_t avail = (b.size() - off) / 2;
  size_t count = size_t(maxUnits < avail ? maxUnits : avail);
  return convert(count, stopAtZero, [&](size_t i) { return uint32_t(u16At(b, off + 2 * i)); });
}

std::string utf16ToUtf8(const char16_t* units, size_t count, bool stopAtZero) {
  if (units == nullptr) return {};
  return convert(count, stopAtZero, [&](size_t i) { return uint32_t(units[i]); });
}

}  // namespace os::win
