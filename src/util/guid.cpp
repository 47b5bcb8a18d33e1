/*
 * Converts a Guid to and from 8-4-4-4-12 hex text. guidString writes lower case. parseGUID accepts
 * either case through hexDigit, moving one shared cursor through readHex and dash, so each field
 * must directly follow the one before it.
 */
#include "util/guid.h"

#include <cstdio>

#include "util/strings.h"

namespace util {

std::string guidString(const Guid& g) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", g.Data1,
                g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                g.Data4[5], g.Data4[6], g.Data4[7]);
  return buf;
}

namespace {

// Reads exactly n hex digits at pos.
bool readHex(std::string_view s, size_t& pos, int n, uint64_t& out) {
  // Checking the length first means a short string fails without reading past its end.
  if (pos + size_t(n) > s.size()) return false;
  out = 0;
  for (int i = 0; i < n; ++i) {
    int d = hexDigit(s[pos++]);
    if (d < 0) return false;
    out = out * 16 + uint64_t(d);
  }
  return true;
}

bool dash(std::string_view s, size_t& pos) {
  if (pos >= s.size() || s[pos] != '-') return false;
  ++pos;
  return true;
}
}  // namespace

std::optional<Guid> parseGUID(std::string_view s) {
  Guid g;
  size_t pos = 0;
  uint64_t v = 0;
  if (!readHex(s, pos, 8, v)) return std::nullopt;
  g.Data1 = uint32_t(v);
  if (!dash(s, pos) || !readHex(s, pos, 4, v)) return std::nullopt;
  g.Data2 = uint16_t(v);
  if (!dash(s, pos) || !readHex(s, pos, 4, v)) return std::nullopt;
  g.Data3 = uint16_t(v);
  if (!dash(s, pos)) return std::nullopt;
  for (int i = 0; i < 8; ++i) {
    // The dash falls after the second byte of Data4, which splits it into the 4-digit and 12-digit
    // groups.
    if (i == 2 && !dash(s, pos)) return std::nullopt;
    if (!readHex(s, pos, 2, v)) return std::nullopt;
    g.Data4[i] = uint8_t(v);
  }
  return g;
}

}  // namespace util
