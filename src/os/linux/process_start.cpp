/*
 * Turns a process's creation time, counted in 100 ns units since boot, into wall time by adding it
 * to the boot time from /proc/stat.
 */
#include "os/process_start.h"

#include <string>
#include <string_view>

#include "os/linux/file_read.h"
#include "os/linux/parse/text_scan.h"

namespace os {

namespace {

// "btime" of /proc/stat: the boot time in Unix seconds; 0 when unknown.
int64_t bootSeconds() {
  std::string text;
  if (!lnx::readText("/proc/stat", text)) return 0;
  size_t at = text.find("\nbtime ");
  if (at == std::string::npos) return 0;
  std::string_view rest = std::string_view(text).substr(at + 7);
  uint64_t v = 0;
  return lnx::takeU64(rest, v) ? int64_t(v) : 0;
}

}  // namespace

std::optional<util::WallTime> processStartTime(int64_t createTime) {
  static const int64_t boot = bootSeconds();
  if (boot <= 0 || createTime < 0) return std::nullopt;
  // Dividing by 10 gives microseconds, e.g. 25,000,000 units become 2,500,000 µs, 2.5 s after
  // boot; an unknown boot time or negative input yields nothing.
  return util::fromUnixSeconds(boot) + std::chrono::microseconds(createTime / 10);
}

}  // namespace os
