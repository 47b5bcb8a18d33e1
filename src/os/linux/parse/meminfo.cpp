/*
 * Collects the /proc/meminfo lines it needs as byte counts, then derives the memory status figures
 * from them.
 */
#include "os/linux/parse/meminfo.h"

#include "os/linux/parse/text_scan.h"

namespace os::lnx {

bool parseMeminfo(std::string_view s, memoryStatusEx& out) {
  uint64_t total = 0, avail = 0, memFree = 0, buffers = 0, cached = 0, swapTotal = 0, swapFree = 0;
  bool hasTotal = false, hasAvail = false;
  std::string_view line;
  while (takeLine(s, line)) {
    std::string_view key, value;
    uint64_t kb = 0;
    // Lines without a key and a leading number are skipped.
    if (!splitKeyValue(line, key, value) || !takeU64(value, kb)) continue;
    uint64_t bytes = kb * 1024;  // the kernel writes "kB" and means KiB
    if (key == "MemTotal") {
      total = bytes;
      hasTotal = true;
    } else if (key == "MemAvailable") {
      avail = bytes;
      hasAvail = true;
    } else if (key == "MemFree") memFree = bytes;
    else if (key == "Buffers") buffers = bytes;
    else if (key == "Cached") cached = bytes;
    else if (key == "SwapTotal") swapTotal = bytes;
    else if (key == "SwapFree") swapFree = bytes;
  }
  if (!hasTotal || total == 0) return false;
  // On kernels without MemAvailable, free plus buffers plus cached stands in for it.
  if (!hasAvail) avail = memFree + buffers + cached;
  // Clamping keeps used memory from going negative.
  if (avail > total) avail = total;
  out = memoryStatusEx{};
  out.TotalPhys = total;
  out.AvailPhys = avail;
  out.TotalPageFile = total + swapTotal;
  // Free swap is capped at total swap, so the available page file never exceeds available memory
  // plus swap total.
  out.AvailPageFile = avail + (swapFree > swapTotal ? swapTotal : swapFree);
  // Percentage used, rounded to the nearest whole number: 8 GiB total with 3 GiB available gives
  // (500 + 4) / 8 = 63.
  out.MemoryLoad = uint32_t(((total - avail) * 100 + total / 2) / total);
  return true;
}

}  // namespace os::lnx
