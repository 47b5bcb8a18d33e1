#pragma once
#include <charconv>
#include <cstdarg>
#include <string>
#include <string_view>
#include <vector>

namespace util {

// ASCII lower case; other bytes unchanged.
std::string lower(std::string_view s);
bool iequals(std::string_view a, std::string_view b);
bool startsWith(std::string_view s, std::string_view prefix);
bool endsWith(std::string_view s, std::string_view suffix);
// White space as the C locale sees it: blank, tab, newline, carriage return, vertical tab
// and form feed.
inline bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
// s without white space at either end.
std::string trim(std::string_view s);
// Every run of white space becomes one blank; the ends are trimmed.
std::string collapseSpaces(std::string_view s);
// The number made of the decimal digits of text, in order, other characters skipped; 0 when
// there are none or the number does not fit an int.
int digitsNumber(std::string_view text);
std::vector<std::string> split(std::string_view s, char sep);
// The words of a line, separated by runs of spaces (views into the line).
std::vector<std::string_view> words(std::string_view line);

// Calls f with the words of each line of text, empty lines included.
template <class F>
void forEachLineWords(std::string_view text, F&& f) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    f(words(text.substr(pos, end - pos)));
    pos = end + 1;
  }
}
// The whole text as an integer in the base; false for empty text or anything left over.
template <typename T>
bool parseWhole(std::string_view text, T& out, int base = 10) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out, base);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

// printf-style formatting into a std::string.
std::string format(const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// "s" when n is not 1, else "": the plural rule of every message.
inline const char* plural(long long n) { return n == 1 ? "" : "s"; }

// The value of one hexadecimal digit of either case; -1 for any other character.
inline int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Lower-case hexadecimal, high nibble first.
std::string hexLower(const void* data, size_t n);

}  // namespace util
