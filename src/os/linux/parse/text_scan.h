#pragma once
// Hand-written scanning of the kernel's text files: numbers, words and lines taken off
// the front of a string_view. No allocation, no locale, no exceptions; a failed take
// leaves the view unchanged and returns false.
#include <cstdint>
#include <string_view>

#include "util/strings.h"

namespace os::lnx {

inline bool isSpace(char c) { return c == ' ' || c == '\t'; }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

inline void skipSpaces(std::string_view& s) {
  size_t i = 0;
  while (i < s.size() && isSpace(s[i])) ++i;
  s.remove_prefix(i);
}

// An unsigned decimal number after optional blanks; false on no digits or overflow.
inline bool takeU64(std::string_view& s, uint64_t& out) {
  std::string_view t = s;
  skipSpaces(t);
  size_t i = 0;
  uint64_t v = 0;
  while (i < t.size() && isDigit(t[i])) {
    uint64_t d = uint64_t(t[i] - '0');
    if (v > (UINT64_MAX - d) / 10) return false;
    v = v * 10 + d;
    ++i;
  }
  if (i == 0) return false;
  out = v;
  s = t.substr(i);
  return true;
}

// A signed decimal number after optional blanks.
inline bool takeI64(std::string_view& s, int64_t& out) {
  std::string_view t = s;
  skipSpaces(t);
  bool neg = !t.empty() && t[0] == '-';
  if (neg) t.remove_prefix(1);
  uint64_t v = 0;
  if (!takeU64(t, v) || v > uint64_t(INT64_MAX)) return false;
  out = neg ? -int64_t(v) : int64_t(v);
  s = t;
  return true;
}

// A word of non-blank characters after optional blanks.
inline bool takeWord(std::string_view& s, std::string_view& out) {
  std::string_view t = s;
  skipSpaces(t);
  size_t i = 0;
  while (i < t.size() && !isSpace(t[i]) && t[i] != '\n') ++i;
  if (i == 0) return false;
  out = t.substr(0, i);
  s = t.substr(i);
  return true;
}

// The next line without its newline; false when nothing is left.
inline bool takeLine(std::string_view& s, std::string_view& line) {
  if (s.empty()) return false;
  size_t nl = s.find('\n');
  if (nl == std::string_view::npos) {
    line = s;
    s = {};
  } else {
    line = s.substr(0, nl);
    s.remove_prefix(nl + 1);
  }
  return true;
}

// A "key<blanks>: value" line split at its first colon into key and value, both without
// surrounding blanks (and the value without a carriage return); false without a colon.
inline bool splitKeyValue(std::string_view line, std::string_view& key, std::string_view& value) {
  size_t colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  key = line.substr(0, colon);
  while (!key.empty() && isSpace(key.back())) key.remove_suffix(1);
  value = line.substr(colon + 1);
  skipSpaces(value);
  while (!value.empty() && (isSpace(value.back()) || value.back() == '\r')) value.remove_suffix(1);
  return true;
}

// A whole text that is one unsigned number, blanks and a final newline allowed.
inline bool parseU64Text(std::string_view s, uint64_t& out) {
  uint64_t v = 0;
  if (!takeU64(s, v)) return false;
  while (!s.empty() && (isSpace(s[0]) || s[0] == '\n')) s.remove_prefix(1);
  if (!s.empty()) return false;
  out = v;
  return true;
}

inline bool parseI64Text(std::string_view s, int64_t& out) {
  int64_t v = 0;
  if (!takeI64(s, v)) return false;
  while (!s.empty() && (isSpace(s[0]) || s[0] == '\n')) s.remove_prefix(1);
  if (!s.empty()) return false;
  out = v;
  return true;
}

// "0x1002" or "1002" as hexadecimal.
inline bool parseHexText(std::string_view s, uint32_t& out) {
  while (!s.empty() && (isSpace(s.back()) || s.back() == '\n')) s.remove_suffix(1);
  skipSpaces(s);
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s.remove_prefix(2);
  if (s.empty() || s.size() > 8) return false;
  uint32_t v = 0;
  for (char c : s) {
    int d = util::hexDigit(c);
    if (d < 0) return false;
    v = v * 16 + uint32_t(d);
  }
  out = v;
  return true;
}

}  // namespace os::lnx
