/*
 * Parses processor facts from /proc/cpuinfo and sysfs text into names, core counts, CPU lists and
 * numbers; malformed input gives none or empty.
 */
#include "os/linux/parse/cpu_facts.h"

#include <algorithm>

#include "os/linux/parse/text_scan.h"

namespace os::lnx {
std::string cpuModelName(std::string_view s) {
  // The key order is the priority, not the file's order: a later "model name" beats an earlier
  // "Hardware", and only the first value of each key is kept.
  static constexpr std::string_view kKeys[] = {"model name", "Model", "Hardware", "cpu model"};
  std::string_view found[4];
  std::string_view line, key, value;
  while (takeLine(s, line)) {
    if (!splitKeyValue(line, key, value)) continue;
    for (int i = 0; i < 4; ++i)
      if (key == kKeys[i] && found[i].empty()) found[i] = value;
  }
  for (std::string_view f : found)
    if (!f.empty()) return std::string(f);
  return {};
}

std::optional<int> cpuinfoPhysicalCores(std::string_view s) {
  std::vector<std::pair<long long, long long>> pairs;
  long long phys = 0, core = -1;
  bool inBlock = false;
  std::string_view line, key, value;
  // A block ends at any line that is not key: value, usually a blank one; a block without "core
  // id" adds nothing, and a missing physical id counts as 0.
  auto flush = [&] {
    if (inBlock && core >= 0) pairs.emplace_back(phys, core);
    phys = 0;
    core = -1;
    inBlock = false;
  };
  while (takeLine(s, line)) {
    if (!splitKeyValue(line, key, value)) {
      flush();
      continue;
    }
    inBlock = true;
    int64_t n = 0;
    if (key == "physical id" && parseI64Text(value, n)) phys = n;
    else if (key == "core id" && parseI64Text(value, n)) core = n;
  }
  flush();
  if (pairs.empty()) return std::nullopt;
  return distinctCores(std::move(pairs));
}

std::optional<std::vector<int>> parseCpuList(std::string_view s) {
  while (!s.empty() && (s.back() == '\n' || isSpace(s.back()))) s.remove_suffix(1);
  std::vector<int> out;
  // Blank text is an empty list, not a failure.
  if (s.empty()) return out;
  while (true) {
    uint64_t a = 0, b = 0;
    // Each bound is capped at 1<<20, so a corrupt range cannot grow the list without limit;
    // "0-3,8" gives 0,1,2,3,8 and "3-1" gives none.
    if (!takeU64(s, a) || a > 1u << 20) return std::nullopt;
    b = a;
    if (!s.empty() && s[0] == '-') {
      s.remove_prefix(1);
      if (!takeU64(s, b) || b < a || b > 1u << 20) return std::nullopt;
    }
    for (uint64_t i = a; i <= b; ++i) out.push_back(int(i));
    if (s.empty()) break;
    if (s[0] != ',') return std::nullopt;
    s.remove_prefix(1);
  }
  return out;
}

int distinctCores(std::vector<std::pair<long long, long long>> pairs) {
  // Sorting puts equal pairs side by side for unique: hyperthreads giving (0,0),(0,0),(0,1),(0,1)
  // count as 2 cores.
  std::sort(pairs.begin(), pairs.end());
  return int(std::unique(pairs.begin(), pairs.end()) - pairs.begin());
}

std::optional<double> parseMilliCelsius(std::string_view s) {
  int64_t v = 0;
  if (!parseI64Text(s, v)) return std::nullopt;
  return double(v) / 1000.0;
}

std::optional<long long> parseSysfsNumber(std::string_view s) {
  int64_t v = 0;
  if (!parseI64Text(s, v)) return std::nullopt;
  return v;
}

}  // namespace os::lnx
