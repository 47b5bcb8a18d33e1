/*
 * Formats and parses RFC 3339 times for WallTime. rfc3339Text splits the time into whole days,
 * seconds of the day and leftover nanoseconds with std::chrono calendar types. parseRfc3339 checks
 * the date and time at fixed positions, then reads an optional fraction and a required zone, and
 * range-checks the resulting UTC seconds against WallTime.
 */
#include "util/rfc3339.h"

#include <chrono>
#include <cstdio>
#include <limits>

namespace util {

namespace {

using std::chrono::days;
using std::chrono::floor;
using std::chrono::nanoseconds;
using std::chrono::seconds;
using std::chrono::sys_days;

// Reads exactly n decimal digits at pos; false when any is missing.
bool digits(std::string_view s, size_t pos, size_t n, int& out) {
  if (pos + n > s.size()) return false;
  int v = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    char c = s[i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return true;
}

}  // namespace

std::string rfc3339Text(WallTime t) {
  // floor rather than a cast keeps times before 1970 correct: one second before the epoch gives
  // 1969-12-31 with secOfDay 86399.
  auto whole = floor<seconds>(t);
  auto day = floor<days>(whole);
  std::chrono::year_month_day ymd{sys_days(day)};
  int64_t secOfDay = (whole - day).count();
  int64_t nanos = std::chrono::duration_cast<nanoseconds>(t - whole).count();

  char buf[48];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d", int(ymd.year()),
                        unsigned(ymd.month()), unsigned(ymd.day()), int(secOfDay / 3600),
                        int(secOfDay / 60 % 60), int(secOfDay % 60));
  std::string out(buf, size_t(n));
  if (nanos > 0) {
    std::snprintf(buf, sizeof buf, ".%09lld", static_cast<long long>(nanos));
    std::string frac(buf);
    while (frac.back() == '0') frac.pop_back();
    out += frac;
  }
  out += 'Z';
  return out;
}

std::optional<WallTime> parseRfc3339(std::string_view s) {
  int year, month, day, hour, minute, second;
  // The size check guards the direct reads at 4, 7, 10, 13 and 16; digits checks its own bounds.
  if (!digits(s, 0, 4, year) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, month) ||
      s[7] != '-' || !digits(s, 8, 2, day) || (s[10] != 'T' && s[10] != 't') ||
      !digits(s, 11, 2, hour) || s[13] != ':' || !digits(s, 14, 2, minute) || s[16] != ':' ||
      !digits(s, 17, 2, second))
    return std::nullopt;
  // Second 60, a leap second, is refused along with any other out-of-range field.
  if (hour > 23 || minute > 59 || second > 59) return std::nullopt;

  std::chrono::year_month_day ymd{std::chrono::year(year), std::chrono::month(unsigned(month)),
                                  std::chrono::day(unsigned(day))};
  if (!ymd.ok()) return std::nullopt;

  size_t pos = 19;
  int64_t nanos = 0;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    size_t start = pos;
    // The first fraction digit is worth 10^8 ns, and after nine digits scale reaches 0, so further
    // digits add nothing. ".25" gives 250,000,000 ns.
    int64_t scale = 100000000;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      nanos += (s[pos] - '0') * scale;
      scale /= 10;
      ++pos;
    }
    if (pos == start) return std::nullopt;
  }

  int64_t offset = 0;
  if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z')) {
    ++pos;
  } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    int oh, om;
    // "+05:30" gives 19800 seconds, which is then subtracted, so 10:00+05:30 becomes 04:30 UTC.
    if (!digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' ||
        !digits(s, pos + 4, 2, om) || oh > 23 || om > 59)
      return std::nullopt;
    offset = (int64_t(oh) * 3600 + om * 60) * (s[pos] == '-' ? -1 : 1);
    pos += 6;
  } else {
    return std::nullopt;
  }
  if (pos != s.size()) return std::nullopt;

  int64_t total = int64_t(sys_days(ymd).time_since_epoch().count()) * 86400 + hour * 3600 +
                  minute * 60 + second - offset;
  // WallTime counts nanoseconds in 64 bits: about the years 1677 to 2262.
  using Rep = WallTime::duration;
  // These bounds stay one second inside the representable range, so adding up to 999,999,999
  // nanoseconds below cannot overflow.
  constexpr int64_t maxSec = std::chrono::duration_cast<seconds>(Rep::max()).count() - 1;
  constexpr int64_t minSec = std::chrono::duration_cast<seconds>(Rep::min()).count() + 1;
  if (total > maxSec || total < minSec) return std::nullopt;
  return WallTime{} + std::chrono::duration_cast<Rep>(seconds(total)) +
         std::chrono::duration_cast<Rep>(nanoseconds(nanos));
}

}  // namespace util
