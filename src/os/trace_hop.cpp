/*
 * Reads one line of route-trace output as a hop by looking only at its leading hop number, its
 * "ms" times and its final word. Headers, notes and any wording around those parts are ignored.
 */
#include "os/trace_hop.h"

#include <algorithm>
#include <vector>

#include "os/ip_address.h"

namespace os {

namespace {

bool space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<RawHop> parseHop(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && space(line[i])) ++i;
  size_t start = i;
  while (i < line.size() && digit(line[i])) ++i;
  // The hop number must be one to three digits followed by a blank; a line of only digits, such as
  // "12", ends with i == size and is rejected.
  if (i == start || i - start > 3 || i == line.size() || !space(line[i])) return std::nullopt;
  int n = 0;
  for (size_t k = start; k < i; ++k) n = n * 10 + (line[k] - '0');
  if (n < 1 || n > 64) return std::nullopt;
  std::string_view rest = line.substr(i);
  if (rest.find("ms") == std::string_view::npos && rest.find('*') == std::string_view::npos)
    return std::nullopt;

  RawHop hop;
  hop.n = n;
  // Every "<?digits blanks* ms" gives a time; the hop's is the smallest.
  for (size_t k = 0; k < rest.size(); ++k) {
    if (!digit(rest[k]) || (k > 0 && digit(rest[k - 1]))) continue;
    size_t e = k;
    long v = 0;
    while (e < rest.size() && digit(rest[e])) {
      // Digits stop accumulating once v reaches 100000000, so a long run of digits cannot
      // overflow. For example, "12 ms" and "<1 ms" give 12 and 1, and the hop keeps 1.
      if (v < 100000000) v = v * 10 + (rest[e] - '0');
      ++e;
    }
    size_t m = e;
    while (m < rest.size() && space(rest[m])) ++m;
    if (rest.substr(m, 2) == "ms") {
      if (hop.ms < 0 || v < hop.ms) hop.ms = int(v);
    }
    k = e;
  }
  // The last word, square brackets trimmed, is the router when it is an address.
  size_t end = rest.size();
  while (end > 0 && space(rest[end - 1])) --end;
  size_t begin = end;
  while (begin > 0 && !space(rest[begin - 1])) --begin;
  std::string_view word = rest.substr(begin, end - begin);
  while (!word.empty() && (word.front() == '[' || word.front() == ']')) word.remove_prefix(1);
  while (!word.empty() && (word.back() == '[' || word.back() == ']')) word.remove_suffix(1);
  if (auto ip = canonicalIP(word)) hop.ip = *ip;
  return hop;
}

}  // namespace os
