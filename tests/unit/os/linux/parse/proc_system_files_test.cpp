// The machine-wide /proc files: processor times, memory, disks, network.
#include <gtest/gtest.h>

#include "os/linux/parse/diskstats.h"
#include "os/linux/parse/meminfo.h"
#include "os/linux/parse/net_dev.h"
#include "os/linux/parse/proc_stat.h"

namespace {

using namespace os::lnx;

TEST(ProcStat, CpuLineCases) {
  struct Case {
    const char* what;
    const char* text;
    bool ok;
    uint64_t idle, total;
  };
  // The columns are user, nice, system, idle, iowait, irq, softirq, steal, guest and guest_nice.
  // Idle is idle + iowait = 400 + 50 = 450, and total sums the first eight fields, 621, so guest
  // is not counted twice. Four fields suffice: idle 4, total 1+2+3+4 = 10. A line cut inside a
  // number still parses, reading idle as 4 and total as 100+20+30+4 = 154. The machine line must
  // come first, so text that starts with cpu0 fails.
  const Case cases[] = {
      {"full line: iowait idles, steal counts, guest not twice",
       "cpu  100 20 30 400 50 6 7 8 90 10\ncpu0 1 2 3 4 5 6 7 8 9 10\n", true, 450,
       100 + 20 + 30 + 400 + 50 + 6 + 7 + 8},
      {"old kernel with four fields", "cpu 1 2 3 4\n", true, 4, 10},
      {"three fields are not enough", "cpu 1 2 3\n", false, 0, 0},
      {"a per-processor line first is not the machine", "cpu0 1 2 3 4\n", false, 0, 0},
      {"empty", "", false, 0, 0},
      {"garbage", "cpu x y z w\n", false, 0, 0},
      {"truncated inside the line", "cpu  100 20 30 4", true, 4, 154},
  };
  for (const Case& c : cases) {
    os::CpuTimes t = parseCpuTimes(c.text);
    EXPECT_EQ(t.ok, c.ok) << c.what;
    // Idle and total are compared only when the parse is expected to succeed.
    if (c.ok) {
      EXPECT_EQ(t.idle, c.idle) << c.what;
      EXPECT_EQ(t.total, c.total) << c.what;
    }
  }
}

TEST(Meminfo, MemoryStatus) {
  const char* text =
      "MemTotal:       16000000 kB\nMemFree:         1000000 kB\nMemAvailable:    4000000 kB\n"
      "Buffers:          100000 kB\nCached:          2000000 kB\nSwapTotal:       2000000 kB\n"
      "SwapFree:        1500000 kB\n";
  os::memoryStatusEx m;
  ASSERT_TRUE(parseMeminfo(text, m));
  // kB values become bytes. The page file is RAM plus swap: 16000000 + 2000000 kB in total and
  // 4000000 + 1500000 kB available.
  EXPECT_EQ(m.TotalPhys, 16000000ull * 1024);
  EXPECT_EQ(m.AvailPhys, 4000000ull * 1024);
  EXPECT_EQ(m.TotalPageFile, 18000000ull * 1024);
  EXPECT_EQ(m.AvailPageFile, 5500000ull * 1024);
  // The load is the used share of physical memory: (16000000 − 4000000) / 16000000 = 75%.
  EXPECT_EQ(m.MemoryLoad, 75u);
  EXPECT_EQ(m.Length, 64u);
}

TEST(Meminfo, OldKernelsAndBadInput) {
  os::memoryStatusEx m;
  ASSERT_TRUE(
      parseMeminfo("MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 50 kB\nCached: 250 kB\n", m));
  // Without MemAvailable, free memory is MemFree + Buffers + Cached = 100 + 50 + 250 = 400 kB, so
  // the load is 600 / 1000 = 60%.
  EXPECT_EQ(m.AvailPhys, 400ull * 1024) << "free + buffers + cached without MemAvailable";
  EXPECT_EQ(m.MemoryLoad, 60u);
  // MemTotal must be present, numeric and nonzero.
  EXPECT_FALSE(parseMeminfo("MemFree: 100 kB\n", m));
  EXPECT_FALSE(parseMeminfo("MemTotal: 0 kB\n", m));
  EXPECT_FALSE(parseMeminfo("MemTotal: lots\n", m));
  ASSERT_TRUE(parseMeminfo("MemTotal: 1000 kB\nMemAvailable: 5000 kB\n", m));
  EXPECT_EQ(m.AvailPhys, m.TotalPhys) << "never more available than installed";
  // Clamping the available 5000 kB down to the total of 1000 puts the load at 0.
  EXPECT_EQ(m.MemoryLoad, 0u);
}

TEST(Diskstats, LinesAndMalformedOnes) {
  std::string_view text =
      "   7       0 loop0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"
      " 254       0 vda 33585 7865 2709738 14151 37966 7765 3876616 18610 0 11804 36279 6311 86 "
      "385256 1955 3432 1562\n"
      "garbage line\n"
      " 8 1 sda1 1 2 3\n"
      " 259 0 nvme0n1 10 0 2048 5 20 0 4096 7 0 12 13\n";
  // Each nextDiskstatsLine call advances text past the row it returns and skips rows it cannot
  // read; d is overwritten each time.
  DiskstatsLine d;
  ASSERT_TRUE(nextDiskstatsLine(text, d));
  EXPECT_EQ(d.name, "loop0");
  ASSERT_TRUE(nextDiskstatsLine(text, d));
  EXPECT_EQ(d.name, "vda");
  EXPECT_EQ(d.major, 254u);
  EXPECT_EQ(d.minor, 0u);
  // After the name, vda's third field is sectors read (2709738), the seventh is sectors written
  // (3876616) and the tenth is the I/O time in milliseconds (11804).
  EXPECT_EQ(d.readSectors, 2709738u);
  EXPECT_EQ(d.writeSectors, 3876616u);
  EXPECT_EQ(d.ioTicksMs, 11804u);
  // sda1 has only three counters and is skipped, while nvme0n1's eleven counters are enough.
  ASSERT_TRUE(nextDiskstatsLine(text, d)) << "the garbage and the short line are skipped";
  EXPECT_EQ(d.name, "nvme0n1");
  EXPECT_EQ(d.ioTicksMs, 12u);
  EXPECT_FALSE(nextDiskstatsLine(text, d));
}

TEST(NetDev, InterfacesAfterTheHeader) {
  std::string_view text =
      "Inter-|   Receive                                                |  Transmit\n"
      " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs "
      "drop fifo colls carrier compressed\n"
      "    lo:    3267      29    0    0    0     0          0         0     3267      29    0    "
      "0    0     0       0          0\n"
      "  eth0: 223369928    4960    0    0    0     0          0         0   143572    1939    0   "
      " 0    0     0       0          0\n"
      "wlp2s0:1 2 3\n"
      "enp3s0:18446744073709551615 0 0 0 0 0 0 0 42 0 0 0 0 0 0 0\n";
  // The two header lines name no interface. The received byte count is the first number after the
  // colon, and the sent count is the ninth.
  NetDevLine n;
  ASSERT_TRUE(nextNetDevLine(text, n));
  EXPECT_EQ(n.name, "lo");
  ASSERT_TRUE(nextNetDevLine(text, n));
  EXPECT_EQ(n.name, "eth0");
  EXPECT_EQ(n.receivedBytes, 223369928u);
  EXPECT_EQ(n.sentBytes, 143572u);
  ASSERT_TRUE(nextNetDevLine(text, n)) << "a truncated line is skipped";
  EXPECT_EQ(n.name, "enp3s0") << "no blank after the colon";
  // The largest 64-bit value is read without overflowing.
  EXPECT_EQ(n.receivedBytes, UINT64_MAX);
  EXPECT_EQ(n.sentBytes, 42u);
  EXPECT_FALSE(nextNetDevLine(text, n));
}

}  // namespace
