// The Linux process table and program details read from fixture trees.
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>

#include "os/linux/desktop_entries.h"
#include "os/linux/factory.h"
#include "unit/os/linux/fixture_tree.h"

namespace {

using testing_linux::fixture;

// Each readProcesses result is keyed by PID; emplace fails on a repeated PID, and that failure is
// reported. A failed read is reported too, and the function still returns what was listed.
std::map<uint32_t, os::procRaw> table(os::Processes& p) {
  std::vector<os::procRaw> out;
  EXPECT_TRUE(p.readProcesses(out));
  std::map<uint32_t, os::procRaw> byPid;
  for (auto& r : out) EXPECT_TRUE(byPid.emplace(r.PID, r).second) << "listed twice: " << r.PID;
  return byPid;
}

TEST(LinuxProcessTable, ReadsEveryReadableProcess) {
  auto processes = os::lnx::makeProcesses(fixture("machine"), os::lnx::DesktopDirs{});
  auto t = table(*processes);
  std::vector<uint32_t> pids;
  for (auto& [pid, r] : t) pids.push_back(pid);
  EXPECT_EQ(pids, (std::vector<uint32_t>{1, 1200, 1300, 1800, 1900}))
      << "left out: a kernel thread (2), a process gone before its stat was read (1400), "
         "truncated and garbage stat files (1500, 1600), a process gone before its memory "
         "was read (1700), and a file that is not a process folder (2000)";

  // One tick in 100-nanosecond units: 10'000'000 per second divided by ticks per second. At 100
  // ticks per second that is 100'000, so 3000 user plus 1000 system ticks give 400'000'000.
  const uint64_t tick = 10'000'000 / uint64_t(::sysconf(_SC_CLK_TCK));
  const uint64_t page = uint64_t(::sysconf(_SC_PAGESIZE));
  const os::procRaw& web = t[1200];
  EXPECT_EQ(web.Name, "Web Content") << "no readable program file: the name in stat";
  EXPECT_EQ(web.PPID, 1u);
  EXPECT_EQ(web.Session, 1000u);
  EXPECT_EQ(web.Threads, 25u);
  EXPECT_EQ(web.CPUTime, (3000 + 1000) * tick);
  EXPECT_EQ(web.CreateTime, int64_t(50000 * tick));
  EXPECT_EQ(web.WorkingSet, 60000 * page);
  // Private working set is resident minus shared pages from statm: 60000 - 20000 = 40000 pages.
  EXPECT_EQ(web.PrivateWS, (60000 - 20000) * page);
  // PrivateUse comes from the sixth statm field (90000 pages), as the statm written further down
  // shows.
  EXPECT_EQ(web.PrivateUse, 90000 * page);
  // Read and written bytes are the rchar and wchar counts of the io file.
  EXPECT_EQ(web.ReadBytes, 4096u);
  EXPECT_EQ(web.WriteBytes, 1024u);

  EXPECT_EQ(t[1].Name, "systemd");
  EXPECT_EQ(t[1].Session, 0u);
  EXPECT_EQ(t[1300].Name, "run") << "program file name, \" (deleted)\" removed";
  EXPECT_EQ(t[1800].Session, 0u) << "status unreadable: counted with the system";
  EXPECT_EQ(t[1800].ReadBytes, 0u) << "garbage io file";
  EXPECT_EQ(t[1900].Session, 0u) << "nobody is a system account";
}

TEST(LinuxProcessTable, StorageIsReusedAndResultsRepeat) {
  auto processes = os::lnx::makeProcesses(fixture("machine"), os::lnx::DesktopDirs{});
  // out starts with 20 default entries; matching the size of a fresh vector shows the read
  // replaces its content rather than appending.
  std::vector<os::procRaw> out(20);
  ASSERT_TRUE(processes->readProcesses(out));
  std::vector<os::procRaw> again;
  ASSERT_TRUE(processes->readProcesses(again));
  ASSERT_EQ(out.size(), again.size());
  for (size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(out[i].PID, again[i].PID);
    EXPECT_EQ(out[i].Name, again[i].Name);
    EXPECT_EQ(out[i].CPUTime, again[i].CPUTime);
  }
}

TEST(LinuxProcessTable, ProgramPathChecksTheCreationTime) {
  auto processes = os::lnx::makeProcesses(fixture("machine"), os::lnx::DesktopDirs{});
  auto t = table(*processes);
  int64_t created = t[1300].CreateTime;
  // A creation time of -1 skips the check, while one tick off means the pid now belongs to another
  // process and the path is withheld.
  EXPECT_EQ(processes->processPath(1300, created), "/opt/my app/run");
  EXPECT_EQ(processes->processPath(1300, -1), "/opt/my app/run");
  EXPECT_EQ(processes->processPath(1300, created + 1), "") << "another process under that pid";
  EXPECT_EQ(processes->processPath(1200, t[1200].CreateTime), "") << "no program file link";
  EXPECT_EQ(processes->processPath(4242, -1), "");
  EXPECT_FALSE(processes->namesHaveExtensions());
}

TEST(LinuxProcessTable, NoProcFolder) {
  auto processes = os::lnx::makeProcesses("/nonexistent-root-for-test/", os::lnx::DesktopDirs{});
  std::vector<os::procRaw> out(3);
  EXPECT_FALSE(processes->readProcesses(out));
  // On failure, the three entries that were passed in are cleared, not left behind.
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(processes->processPath(1, -1), "");
}

struct DesktopFixture : ::testing::Test {
  std::string root = fixture("desktop");
  // The first list holds the desktop data folders, the user's own before the system's; the second
  // is the folder searched like PATH.
  std::unique_ptr<os::Processes> processes = os::lnx::makeProcesses(
      root,
      os::lnx::DesktopDirs{{root + "home/.local/share", root + "usr/share"}, {root + "usr/bin"}});
};

// Width of a PNG from its header.
uint32_t pngWidth(const std::string& png) {
  // A PNG has an 8-byte signature, then the IHDR length and type, then a big-endian width in bytes
  // 16 to 19; anything shorter than 24 bytes gives 0.
  if (png.size() < 24) return 0;
  auto b = [&](size_t i) { return uint32_t(uint8_t(png[i])); };
  return b(16) << 24 | b(17) << 16 | b(18) << 8 | b(19);
}

TEST_F(DesktopFixture, DisplayNamesFromDesktopEntries) {
  struct Case {
    std::string path;
    const char* name;
  };
  const Case cases[] = {
      {root + "usr/lib/firefox-esr/firefox-esr", "Firefox ESR"},  // through the PATH link
      {root + "usr/bin/firefox-esr", "Firefox ESR"},
      {root + "usr/bin/okular", "Okular"},  // in a subfolder
      {root + "opt/tool/tool", "My Tool"},  // the user's own entry
      {"/usr/bin/gone", ""},                // hidden entry
      {"/usr/bin/unknown-program", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(processes->versionString(c.path, "FileDescription"), c.name) << c.path;
  // Only FileDescription is answered from desktop entries; other keys come back empty.
  EXPECT_EQ(processes->versionString(root + "usr/bin/okular", "CompanyName"), "");
  EXPECT_EQ(processes->versionString("", "FileDescription"), "");
}

TEST_F(DesktopFixture, IconsFromTheThemeAsPng) {
  auto firefox = processes->iconPNG(root + "usr/lib/firefox-esr/firefox-esr");
  ASSERT_TRUE(firefox.has_value());
  EXPECT_EQ(pngWidth(*firefox), 64u) << "the size nearest to 64 pixels";
  auto okular = processes->iconPNG(root + "usr/bin/okular");
  ASSERT_TRUE(okular.has_value()) << "Icon=okular.png found in pixmaps";
  EXPECT_EQ(pngWidth(*okular), 32u);
  EXPECT_FALSE(processes->iconPNG(root + "usr/bin/svgonly").has_value()) << "SVG is skipped";
  EXPECT_FALSE(processes->iconPNG(root + "opt/tool/tool").has_value()) << "not a PNG inside";
  EXPECT_FALSE(processes->iconPNG("/usr/bin/unknown-program").has_value());
  EXPECT_FALSE(processes->iconPNG("").has_value());
}

}  // namespace

namespace {

using testing_linux::FixtureCopy;

std::string statLine(uint64_t utime, uint64_t rss) {
  // Field 14 is utime and field 24 is rss. The PID, thread count 25 and start time 50000 match the
  // fixture, so each rewrite reads as the same process.
  return "1200 (Web Content) S 1 1 1 0 -1 4194560 100 0 0 0 " + std::to_string(utime) +
         " 1000 0 0 20 0 25 0 50000 1000000 " + std::to_string(rss) + " 18446744073709551615\n";
}

TEST(LinuxProcessTable, MemoryAndIoFollowTheProcess) {
  FixtureCopy tree("machine");
  auto processes = os::lnx::makeProcesses(tree.root(), os::lnx::DesktopDirs{});
  const uint64_t page = uint64_t(::sysconf(_SC_PAGESIZE));
  // The first read with the fixture's own utime of 3000 gives the baseline that later changes are
  // measured against.
  tree.write("proc/1200/stat", statLine(3000, 500));
  ASSERT_EQ(table(*processes)[1200].WorkingSet, 60000 * page);

  // It ran: its memory and I/O are read again at once.
  tree.write("proc/1200/stat", statLine(3100, 500));
  tree.write("proc/1200/statm", "250000 70000 20000 10 0 90000 0\n");
  tree.write("proc/1200/io", "rchar: 8192\nwchar: 2048\n");
  os::procRaw r = table(*processes)[1200];
  EXPECT_EQ(r.WorkingSet, 70000 * page);
  EXPECT_EQ(r.ReadBytes, 8192u);
  EXPECT_EQ(r.WriteBytes, 2048u);

  // It did not run, yet it read and wrote (a writer waiting on the disk): seen at once,
  // pass after pass.
  for (uint64_t kb : {16, 24, 40}) {
    // 16, 24 and 40 KiB are expected as 16384, 24576 and 40960 bytes, each on the pass right after
    // its write.
    tree.write("proc/1200/io", "rchar: " + std::to_string(kb * 1024) + "\nwchar: 2048\n");
    EXPECT_EQ(table(*processes)[1200].ReadBytes, kb * 1024);
  }

  // It did not run, yet its memory changed: the change is found within a few passes.
  tree.write("proc/1200/statm", "250000 65000 20000 10 0 90000 0\n");
  bool seen = false;
  // Up to eight passes; the loop stops at the first one that shows 65000 pages.
  for (int pass = 0; pass < 8 && !seen; ++pass)
    seen = table(*processes)[1200].WorkingSet == 65000 * page;
  EXPECT_TRUE(seen);
  // One more pass after the change was found must still report it, not an older value.
  EXPECT_EQ(table(*processes)[1200].WorkingSet, 65000 * page) << "and kept in between";
}

}  // namespace
