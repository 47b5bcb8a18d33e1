/*
 * Reads address text strictly into bytes and writes bytes back as canonical text. parseIP chooses
 * IPv4 or IPv6 by whether the text holds a colon. parseIPv6 splits at the single "::" and reads
 * each side's hex groups with parseSide, allowing a dotted IPv4 tail only at the end. Left groups
 * go to the front, right groups to the back, and zeros fill the gap. formatIP first turns
 * ::ffff:a.b.c.d back into IPv4, then shortens the longest zero run; canonicalIP chains parse and
 * format.
 */
#include "os/ip_address.h"

#include <cstdio>
#include <vector>

namespace os {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Four decimal parts 0..255 separated by dots, no leading zeros.
bool parseIPv4(std::string_view s, uint8_t* out) {
  int part = 0;
  size_t i = 0;
  while (part < 4) {
    size_t start = i;
    int value = 0;
    while (i < s.size() && isDigit(s[i]) && i - start < 3) value = value * 10 + (s[i++] - '0');
    size_t len = i - start;
    // "0" is accepted but "01" is not.
    if (len == 0 || value > 255 || (len > 1 && s[start] == '0')) return false;
    out[part++] = static_cast<uint8_t>(value);
    if (part < 4) {
      if (i >= s.size() || s[i] != '.') return false;
      ++i;
    }
  }
  // Text after the fourth part fails, e.g. "1.2.3.4.5".
  return i == s.size();
}

// One group of 1..4 hex digits.
bool parseGroup(std::string_view g, uint16_t& out) {
  if (g.empty() || g.size() > 4) return false;
  unsigned v = 0;
  for (char c : g) {
    int h = hexValue(c);
    if (h < 0) return false;
    v = v * 16 + static_cast<unsigned>(h);
  }
  // With at most four hex digits v is at most 0xffff, so the cast keeps every bit.
  out = static_cast<uint16_t>(v);
  return true;
}

// The groups of one side of "::" (or the whole address), with an IPv4 tail allowed last.
bool parseSide(std::string_view s, bool tailAllowed, std::vector<uint16_t>& groups) {
  // An empty side stands for "::" at an end, e.g. the empty left of "::1".
  if (s.empty()) return true;
  size_t start = 0;
  while (true) {
    size_t colon = s.find(':', start);
    std::string_view g = s.substr(start, colon == std::string_view::npos ? s.npos : colon - start);
    if (colon == std::string_view::npos && tailAllowed && g.find('.') != std::string_view::npos) {
      uint8_t v4[4];
      if (!parseIPv4(g, v4)) return false;
      groups.push_back(static_cast<uint16_t>(v4[0] << 8 | v4[1]));
      groups.push_back(static_cast<uint16_t>(v4[2] << 8 | v4[3]));
      return true;
    }
    uint16_t v;
    // An empty piece between colons, such as from a lone trailing ":", fails here.
    if (!parseGroup(g, v)) return false;
    groups.push_back(v);
    if (colon == std::string_view::npos) return true;
    start = colon + 1;
  }
}

bool parseIPv6(std::string_view s, uint8_t* out) {
  if (s.size() < 2 || s.size() > 45) return false;
  std::vector<uint16_t> head, tail;
  size_t gap = s.find("::");
  if (gap != std::string_view::npos) {
    if (s.find("::", gap + 1) != std::string_view::npos) return false;
    std::string_view left = s.substr(0, gap), right = s.substr(gap + 2);
    if (!parseSide(left, false, head) || !parseSide(right, true, tail)) return false;
    // "::" must replace at least one zero group, so the two sides hold at most seven.
    if (head.size() + tail.size() > 7) return false;
  } else {
    // Without "::" there must be exactly eight groups, a dotted tail counting as two.
    if (!parseSide(s, true, head) || head.size() != 8) return false;
  }
  uint16_t groups[8] = {};
  for (size_t i = 0; i < head.size(); ++i) groups[i] = head[i];
  // Tail groups are right-aligned: "1::2" gives groups[0]=1 and groups[7]=2.
  for (size_t i = 0; i < tail.size(); ++i) groups[8 - tail.size() + i] = tail[i];
  for (int i = 0; i < 8; ++i) {
    out[2 * i] = static_cast<uint8_t>(groups[i] >> 8);
    out[2 * i + 1] = static_cast<uint8_t>(groups[i] & 0xff);
  }
  return true;
}

bool isMapped(const IPAddress& a) {
  if (!a.v6) return false;
  for (int i = 0; i < 10; ++i)
    if (a.bytes[i] != 0) return false;
  return a.bytes[10] == 0xff && a.bytes[11] == 0xff;
}

}  // namespace

std::optional<IPAddress> parseIP(std::string_view text) {
  IPAddress a;
  if (text.find(':') == std::string_view::npos) {
    if (!parseIPv4(text, a.bytes.data())) return std::nullopt;
    return a;
  }
  a.v6 = true;
  if (!parseIPv6(text, a.bytes.data())) return std::nullopt;
  return a;
}

IPAddress unmapped(const IPAddress& a) {
  if (!isMapped(a)) return a;
  IPAddress v4;
  // v4 starts with v6 false and zero bytes; only the last four bytes are copied.
  for (int i = 0; i < 4; ++i) v4.bytes[i] = a.bytes[12 + i];
  return v4;
}

std::string formatIP(const IPAddress& given) {
  IPAddress a = unmapped(given);
  char buf[48];
  if (!a.v6) {
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", a.bytes[0], a.bytes[1], a.bytes[2], a.bytes[3]);
    return buf;
  }
  uint16_t g[8];
  for (int i = 0; i < 8; ++i) g[i] = static_cast<uint16_t>(a.bytes[2 * i] << 8 | a.bytes[2 * i + 1]);
  // The longest run of at least two zero groups, the first of equal runs.
  int bestStart = -1, bestLen = 0;
  for (int i = 0; i < 8;) {
    if (g[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && g[j] == 0) ++j;
    // The strict > keeps the first of equal runs, and a lone zero group is never shortened.
    if (j - i > bestLen && j - i >= 2) bestStart = i, bestLen = j - i;
    i = j;
  }
  std::string out;
  for (int i = 0; i < 8; ++i) {
    if (i == bestStart) {
      out += "::";
      // Groups 2001,db8,0,0,0,0,0,1 print as "2001:db8::1"; after "::" no extra colon is added
      // because out ends with ':'.
      i += bestLen - 1;
      continue;
    }
    if (!out.empty() && out.back() != ':') out += ':';
    std::snprintf(buf, sizeof buf, "%x", g[i]);
    out += buf;
  }
  return out;
}

std::optional<std::string> canonicalIP(std::string_view text) {
  auto a = parseIP(text);
  if (!a) return std::nullopt;
  return formatIP(*a);
}

}  // namespace os
