/*
 * Implements the machine clock on std::chrono, plus the calendar arithmetic the program uses: day
 * numbers counted from 1970-01-01, the dates and text for them, strict YYYY-MM-DD parsing, and
 * conversion between WallTime and Unix seconds. wallAt is built only on local() and these day
 * numbers, so it works the same for any Clock, including one driven by hand.
 */
#include "util/clock.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>

namespace util {

WallTime SystemClock::now() const { return std::chrono::system_clock::now(); }
MonoTime SystemClock::monotonic() const { return std::chrono::steady_clock::now(); }

LocalTime SystemClock::local(WallTime t) const {
  std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
#ifdef _WIN32
  // The reentrant forms fill a tm that the caller owns, so readings taken on different tasks never
  // share a buffer. The Windows and POSIX versions take their two arguments in opposite order.
  localtime_s(&tm, &tt);
#else
  localtime_r(&tt, &tm);
#endif
  // tm counts years from 1900 and months from 0; LocalTime keeps the calendar year and months
  // 1..12.
  return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                   tm.tm_min,         tm.tm_sec,     tm.tm_wday};
}

void SystemClock::sleep(Millis d) { std::this_thread::sleep_for(d); }

Clock& systemClock() {
  static SystemClock clock;
  return clock;
}

namespace {

// Seconds of a local reading counted as if it were UTC: comparable with each other.
int64_t readingSeconds(const LocalTime& t) {
  return dayNumber(t) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

}  // namespace

WallTime Clock::wallAt(int year, int month, int day, int hour) const {
  // wanted is the desired reading counted as if it were UTC. In a zone fixed at UTC+1, both
  // offsets are 3600, so before and after both equal wanted-3600, that moment reads exactly
  // wanted, and it is returned.
  const int64_t wanted = dayNumber(year, month, day) * 86400 + int64_t(hour) * 3600;
  auto offsetAt = [&](int64_t t) { return readingSeconds(local(fromUnixSeconds(t))) - t; };
  auto reads = [&](int64_t t) { return readingSeconds(local(fromUnixSeconds(t))); };
  // A zone changes its offset at most once within two days either side: the answer is
  // the reading less one of the two offsets.
  const int64_t before = wanted - offsetAt(wanted - 2 * 86400);
  const int64_t after = wanted - offsetAt(wanted + 2 * 86400);
  std::optional<int64_t> best;
  // When both candidates show the wanted reading, which happens with an hour shown twice, the
  // smaller one is the first of the two.
  for (int64_t t : {before, after})
    if (reads(t) == wanted && (!best || t < *best)) best = t;
  if (best) return fromUnixSeconds(*best);
  // The clock skips the reading: the first moment it reads past it lies between the two.
  int64_t lo = std::min(before, after), hi = std::max(before, after);
  // The search below assumes hi already reads at or past wanted; when it does not, hi itself is
  // returned.
  if (reads(hi) < wanted) return fromUnixSeconds(hi);
  // Binary search for the smallest moment in [lo, hi] whose reading is at least wanted. This
  // relies on the readings rising across the jump.
  while (lo < hi) {
    const int64_t mid = lo + (hi - lo) / 2;
    if (reads(mid) >= wanted)
      hi = mid;
    else
      lo = mid + 1;
  }
  return fromUnixSeconds(lo);
}

std::string dateText(const LocalTime& t) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.year, t.month, t.day);
  return buf;
}

std::string dateText(int64_t dayNumber) { return dateText(dateOf(dayNumber)); }

// Howard Hinnant's civil-date arithmetic (public domain algorithms).
int64_t dayNumber(int year, int month, int day) {
  // Counts March as the first month, so February 29 falls at the end of a year; January and
  // February belong to the previous year. Tracing 1970-01-01: y=1969, era=4, yoe=369, doy=306,
  // doe=135080, 4*146097+135080-719468 = 0.
  const int64_t y = int64_t(year) - (month <= 2 ? 1 : 0);
  // Rounds the era toward negative infinity for years before 0, so yoe stays in 0..399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t mp = (month + 9) % 12;
  const int64_t doy = (153 * mp + 2) / 5 + day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

LocalTime dateOf(int64_t n) {
  const int64_t z = n + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int day = int(doy - (153 * mp + 2) / 5 + 1);
  const int month = int(mp < 10 ? mp + 3 : mp - 9);
  const int year = int(yoe + era * 400 + (month <= 2 ? 1 : 0));
  LocalTime t;
  t.year = year;
  t.month = month;
  t.day = day;
  // n % 7 is negative for days before 1970, and adding 11 keeps the sum positive. n=0 gives 4
  // (Thursday); n=-1 gives 10 % 7 = 3 (Wednesday).
  t.weekday = int(((n % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  return t;
}

std::optional<int64_t> parseDate(std::string_view s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
  auto digits = [&](size_t from, size_t count) -> int {
    int v = 0;
    for (size_t i = from; i < from + count; ++i) {
      if (s[i] < '0' || s[i] > '9') return -1;
      v = v * 10 + (s[i] - '0');
    }
    return v;
  };
  const int y = digits(0, 4), m = digits(5, 2), d = digits(8, 2);
  // A non-digit makes digits return -1, which is caught here for the year and month and by d < 1
  // for the day. Days past a month's end are caught by the round trip below.
  if (y < 0 || m < 1 || m > 12 || d < 1) return std::nullopt;
  const int64_t n = dayNumber(y, m, d);
  const LocalTime back = dateOf(n);
  // For example, 2023-02-30 overflows into the next March-based year and comes back as March 2, so
  // it is refused.
  if (back.month != m || back.day != d) return std::nullopt;  // the 31st of a short month
  return n;
}

int64_t unixSeconds(WallTime t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

WallTime fromUnixSeconds(int64_t s) { return WallTime{} + std::chrono::seconds(s); }

}  // namespace util
