/*
 * Turns the text of /proc/stat and /proc/uptime into numbers: the first line's processor ticks
 * summed into idle and total time, and the seconds since boot with their fraction. Both scan with
 * the text_scan helpers and give an empty result (ok false, or no value) on text they do not
 * recognise.
 */
#include "os/linux/parse/proc_stat.h"

#include "os/linux/parse/text_scan.h"

namespace os::lnx {

CpuTimes parseCpuTimes(std::string_view s) {
  CpuTimes out;
  std::string_view line;
  if (!takeLine(s, line)) return out;
  std::string_view word;
  if (!takeWord(line, word) || word != "cpu") return out;
  // user nice system idle iowait irq softirq steal guest guest_nice; old kernels stop early.
  uint64_t f[10] = {};
  int n = 0;
  while (n < 10 && takeU64(line, f[n])) ++n;
  if (n < 4) return out;
  uint64_t user = f[0], nice = f[1], system = f[2], idle = f[3];
  uint64_t iowait = f[4], irq = f[5], softirq = f[6], steal = f[7];
  out.idle = idle + iowait;
  out.total = user + nice + system + idle + iowait + irq + softirq + steal;
  out.ok = true;
  return out;
}

}  // namespace os::lnx

namespace os::lnx {

std::optional<double> parseUptimeSeconds(std::string_view s) {
  uint64_t whole = 0;
  if (!takeU64(s, whole)) return std::nullopt;
  double v = double(whole);
  // The fraction is added digit by digit: "12.34" gives 12 + 3×0.1 + 4×0.01.
  if (!s.empty() && s[0] == '.') {
    s.remove_prefix(1);
    double scale = 0.1;
    while (!s.empty() && isDigit(s[0])) {
      v += (s[0] - '0') * scale;
      scale /= 10;
      s.remove_prefix(1);
    }
  }
  // A blank or the end of the text may follow the number; anything else, such as a second '.',
  // rejects it.
  if (!s.empty() && !isSpace(s[0]) && s[0] != '\n') return std::nullopt;
  return v;
}

}  // namespace os::lnx
