#pragma once
// /proc/diskstats: one line per block device with its cumulative counters.
#include <cstdint>
#include <string_view>

namespace os::lnx {

struct DiskstatsLine {
  uint32_t major = 0;
  uint32_t minor = 0;
  std::string_view name;
  uint64_t readSectors = 0;  // always 512-byte units, whatever the device's sector size
  uint64_t writeSectors = 0;
  uint64_t ioTicksMs = 0;  // milliseconds with I/O in flight
};

// Takes the next well-formed line off text; malformed lines are skipped. False at the end.
bool nextDiskstatsLine(std::string_view& text, DiskstatsLine& out);

}  // namespace os::lnx
