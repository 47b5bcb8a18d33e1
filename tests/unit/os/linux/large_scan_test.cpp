// Space map scans of trees far larger than the everyday ones, on a private tmpfs: a chain
// of folders 100,000 deep and one folder of 1,000,000 entries. The map's totals must
// match what was made, and the scan's memory stays within a bound.
//
// Each runs in a child with a mount namespace of its own, so that the tmpfs and all it
// holds vanish with the child however the test ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "disk/disk_scanner.h"
#include "os/linux/factory.h"
#include "os/linux/fd.h"
#include "util/clock.h"

namespace {

using os::lnx::UniqueFd;

// Peak resident memory since the last reset, in KiB.
long peakKiB() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

long residentKiB() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Outcome {
  bool ran = false;
  std::string report;  // what the child measured, or why it could not
};

// Runs body in a child on a fresh tmpfs (a temp folder under /dev/shm where the user may
// not mount) and returns the line it reports.
Outcome inPrivateTmpfs(const std::function<std::string(const std::string& root)>& body) {
  // Made out here, so that this process removes the mount point however the child ends.
  char mountPoint[] = "/tmp/qv-large-XXXXXX";
  if (!::mkdtemp(mountPoint)) return {false, "no temp folder"};
  struct RemoveAfter {
    const char* path;
    ~RemoveAfter() { ::rmdir(path); }
  } removeAfter{mountPoint};
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipeFds[0]);
    const bool own = ::unshare(CLONE_NEWNS) == 0 &&
                     ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                     ::mount("tmpfs", mountPoint, "tmpfs", 0, "size=2g,nr_inodes=1200000") == 0;
    std::string root = mountPoint;
    if (!own) {
      char shm[] = "/dev/shm/qv-large-XXXXXX";
      root = ::mkdtemp(shm) ? shm : "";
    }
    const std::string report = root.empty() ? "no tmpfs" : body(root);
    if (::write(pipeFds[1], report.data(), report.size()) < 0) ::_exit(3);
    if (!own && !root.empty()) {
      // Not ours to unmount: the tree is removed by the shell's rm, a child of its own.
      const std::string cmd = "rm -rf '" + root + "'";
      if (std::system(cmd.c_str()) != 0) ::_exit(4);
    }
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  Outcome out;
  char buf[512];
  ssize_t n;
  while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0) out.report.append(buf, size_t(n));
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  out.ran = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return out;
}

// Scans root and reports "files bytes denied hasMap growthMiB rootFiles rootSize".
// deepName: the first entry of the folder at deepPath.
std::string scanAndMeasure(const std::string& root, const std::string& deepPath,
                           std::string* deepName) {
  auto folders = os::lnx::makeFolders();
  const long before = residentKiB();
  resetPeak();
  disk::DiskScanner scanner(*folders, util::systemClock());
  scanner.start(root);
  if (!scanner.waitIdle(std::chrono::minutes(10))) return "scan never ended";
  const long growth = (peakKiB() - before) / 1024;
  const disk::ScanState s = scanner.state();
  const auto top = scanner.subtree("");
  {
    const auto deep = scanner.subtree(deepPath);
    *deepName = deep && !deep->Children.empty() ? deep->Children.front().Name : "(none)";
  }
  std::ostringstream r;
  r << s.Files << ' ' << s.Bytes << ' ' << s.Denied << ' ' << s.HasMap << ' ' << growth << ' '
    << (top ? top->Files : -1) << ' ' << (top ? top->Size : -1);
  return r.str();
}

struct Scanned {
  int64_t files = -1, bytes = -1, denied = -1;
  int hasMap = 0;
  long growthMiB = -1;
  int64_t rootFiles = -1, rootSize = -1;
  std::string extra;
};

Scanned parse(const std::string& report) {
  Scanned s;
  std::istringstream in(report);
  in >> s.files >> s.bytes >> s.denied >> s.hasMap >> s.growthMiB >> s.rootFiles >> s.rootSize;
  std::getline(in >> std::ws, s.extra);
  return s;
}

int64_t allocatedAt(int dir, const char* name) {
  struct stat st {};
  return ::fstatat(dir, name, &st, 0) == 0 ? int64_t(st.st_blocks) * 512 : -1;
}

TEST(LargeScan, AChainOfFoldersOneHundredThousandDeep) {
  constexpr int kDepth = 100000;
  constexpr int kNamedLevel = 1000;  // a level read back from the map by its path
  const Outcome out = inPrivateTmpfs([&](const std::string& root) -> std::string {
    UniqueFd fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (int i = 0; i < kDepth && fd.valid(); ++i) {
      if (::mkdirat(fd.get(), "d", 0755) != 0) return "mkdir failed";
      fd = UniqueFd(::openat(fd.get(), "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    if (!fd.valid()) return "chain failed";
    UniqueFd file(::openat(fd.get(), "bottom", O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
    if (!file.valid() || ::write(file.get(), "0123456789", 10) != 10) return "file failed";
    const int64_t bytes = allocatedAt(fd.get(), "bottom");
    fd.reset();
    file.reset();
    std::string deepPath = root;
    for (int i = 0; i < kNamedLevel; ++i) deepPath += "/d";
    std::string deepName;
    const std::string r = scanAndMeasure(root, deepPath, &deepName);
    return r + " " + std::to_string(bytes) + " " + deepName;
  });
  ASSERT_TRUE(out.ran) << out.report;
  const Scanned s = parse(out.report);
  ASSERT_EQ(s.hasMap, 1) << out.report;
  EXPECT_EQ(s.files, 1);
  EXPECT_EQ(s.denied, 0);
  EXPECT_EQ(s.rootFiles, 1);
  EXPECT_EQ(s.bytes, s.rootSize);
  EXPECT_EQ(std::to_string(s.bytes) + " d", s.extra)
      << "bytes, then the folder below level " << kNamedLevel;
  EXPECT_GT(s.bytes, 0);
  // About 450 bytes a level for the walk's stack and the map: a bound, not a figure.
  EXPECT_LT(s.growthMiB, 128) << out.report;
}

TEST(LargeScan, AFolderOfAMillionEntries) {
  constexpr int kEntries = 1000000;
  constexpr int kWritten = 100;  // every 10,000th file holds data, a page more each
  const Outcome out = inPrivateTmpfs([&](const std::string& root) -> std::string {
    UniqueFd dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) return "open failed";
    std::string chunk;
    int64_t bytes = 0;
    char name[32];
    for (int i = 0; i < kEntries; ++i) {
      std::snprintf(name, sizeof name, "f%07d", i);
      UniqueFd f(::openat(dir.get(), name, O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
      if (!f.valid()) return "create failed at " + std::to_string(i);
      if (i % (kEntries / kWritten) == 0) {
        chunk.assign(size_t(i / (kEntries / kWritten) + 1) * 4096, 'x');
        if (::write(f.get(), chunk.data(), chunk.size()) != ssize_t(chunk.size())) return "write";
        f.reset();
        bytes += allocatedAt(dir.get(), name);
      }
    }
    dir.reset();
    std::string first;
    const std::string r = scanAndMeasure(root, root, &first);
    // The largest file is the last one written.
    std::snprintf(name, sizeof name, "f%07d", (kWritten - 1) * (kEntries / kWritten));
    return r + " " + std::to_string(bytes) + " " + first + " " + name;
  });
  ASSERT_TRUE(out.ran) << out.report;
  const Scanned s = parse(out.report);
  ASSERT_EQ(s.hasMap, 1) << out.report;
  EXPECT_EQ(s.files, kEntries);
  EXPECT_EQ(s.denied, 0);
  EXPECT_EQ(s.rootFiles, kEntries);
  EXPECT_EQ(s.bytes, s.rootSize);
  std::istringstream extra(s.extra);
  int64_t written = -1;
  std::string first, largest;
  extra >> written >> first >> largest;
  EXPECT_EQ(s.bytes, written);
  EXPECT_EQ(first, largest);
  EXPECT_GT(written, 0);
  // The listing's names and sizes, about 30 bytes an entry and no node per file: a bound,
  // not a figure.
  EXPECT_LT(s.growthMiB, 80) << out.report;
}

}  // namespace
