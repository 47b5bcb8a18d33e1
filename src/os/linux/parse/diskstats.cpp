#include "os/linux/parse/diskstats.h"

#include "os/linux/parse/text_scan.h"

namespace os::lnx {

bool nextDiskstatsLine(std::string_view& text, DiskstatsLine& out) {
  std::string_view line;
  while (takeLine(text, line)) {
    uint64_t major = 0, minor = 0;
    std::string_view name;
    if (!takeU64(line, major) || !takeU64(line, minor) || !takeWord(line, name)) continue;
    // reads, merged, sectors read, ms reading, writes, merged, sectors written, ms writing,
    // in flight, ms doing I/O
    uint64_t f[10];
    int n = 0;
    while (n < 10 && takeU64(line, f[n])) ++n;
    if (n < 10) continue;
    out.major = uint32_t(major);
    out.minor = uint32_t(minor);
    out.name = name;
    out.readSectors = f[2];
    out.writeSectors = f[6];
    out.ioTicksMs = f[9];
    return true;
  }
  return false;
}

}  // namespace os::lnx
