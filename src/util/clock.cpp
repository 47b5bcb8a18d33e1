#include "util/clock.h"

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
  localtime_s(&tm, &tt);
#else
  localtime_r(&tt, &tm);
#endif
  return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                   tm.tm_min,         tm.tm_sec,     tm.tm_wday};
}

void SystemClock::sleep(Millis d) { std::this_thread::sleep_for(d); }

Clock& systemClock() {
  static SystemClock clock;
  return clock;
}

std::string dateText(const LocalTime& t) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.year, t.month, t.day);
  return buf;
}

int64_t unixSeconds(WallTime t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

WallTime fromUnixSeconds(int64_t s) { return WallTime{} + std::chrono::seconds(s); }

}  // namespace util
