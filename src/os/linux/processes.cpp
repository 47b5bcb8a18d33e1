// Linux: the process table from /proc, one directory handle per process.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "os/linux/desktop_entries.h"
#include "os/linux/factory.h"
#include "os/linux/file_read.h"
#include "os/linux/parse/pid_files.h"

namespace os::lnx {
namespace {

class LinuxProcesses final : public Processes {
 public:
  LinuxProcesses(std::string root, DesktopDirs dirs)
      : root_(withSlash(std::move(root))), desktop_(std::move(dirs)) {
    procFd_ = openDir(root_ + "proc");
    long tick = ::sysconf(_SC_CLK_TCK);
    hundredNsPerTick_ = tick > 0 ? 10'000'000 / uint64_t(tick) : 100'000;
    long page = ::sysconf(_SC_PAGESIZE);
    pageBytes_ = page > 0 ? uint64_t(page) : 4096;
    // Files are kept open between passes within half of the descriptor limit; beyond
    // that a process's files are opened for each read.
    rlimit lim{};
    if (::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY)
      fdBudget_ = std::min<long>(kMaxKeptFiles, long(lim.rlim_cur / 2));
  }

  ~LinuxProcesses() override {
    for (auto& [pid, k] : known_) closeFiles(k);
    if (procFd_ >= 0) ::close(procFd_);
  }

  bool readProcesses(std::vector<procRaw>& out) override {
    size_t count = 0;
    if (procFd_ < 0 || ::lseek(procFd_, 0, SEEK_SET) != 0) {
      out.clear();
      return false;
    }
    ++generation_;
    bool complete = forEachEntry(procFd_, [&](const char* name) {
      uint32_t pid;
      if (!decimalName(name, pid)) return;
      if (count == out.size()) out.emplace_back();
      if (readProcess(pid, name, out[count])) ++count;
    });
    if (!complete) {
      out.clear();
      return false;
    }
    out.resize(count);
    // Forget the processes not seen in this pass.
    for (auto it = known_.begin(); it != known_.end();) {
      if (it->second.generation == generation_) {
        ++it;
      } else {
        closeFiles(it->second);
        it = known_.erase(it);
      }
    }
    return true;
  }

  std::string processPath(uint32_t pid, int64_t createTime) override {
    if (procFd_ < 0) return {};
    int dir = openDirAt(procFd_, std::to_string(pid).c_str());
    if (dir < 0) return {};
    std::string path;
    bool same = true;
    if (createTime != -1) {
      char buf[2048];
      ssize_t n = readAt(dir, "stat", buf, sizeof buf);
      PidStat st;
      same = n > 0 && parsePidStat(std::string_view(buf, size_t(n)), st) &&
             int64_t(st.startTicks * hundredNsPerTick_) == createTime;
    }
    if (same) path = std::string(exePathFromLink(readLinkAt(dir, "exe")));
    ::close(dir);
    return path;
  }

  std::string versionString(const std::string& path, const std::string& field) override {
    if (path.empty()) return {};
    if (field == "FileDescription" || field == "ProductName") return desktop_.displayName(path);
    return {};  // desktop entries name no company or version
  }

  std::optional<std::string> iconPNG(const std::string& path) override {
    if (path.empty()) return std::nullopt;
    return desktop_.iconPNG(path);
  }

  bool namesHaveExtensions() const override { return false; }

 private:
  static constexpr long kMaxKeptFiles = 4096;
  // Kernel threads are skipped without reading; whether the pid still is one is checked
  // again every few passes, in case it ended and its pid went to a program.
  static constexpr uint64_t kKernelThreadRecheck = 16;
  // Memory and I/O counters are read again only when the process ran, faulted or
  // changed its resident size since the last pass, and every few passes regardless:
  // a process that did not run cannot have done I/O, and its memory stays as it was.
  static constexpr uint64_t kFullReadEvery = 8;

  // What is kept of a process between passes: the details read once and its open files.
  struct Known {
    uint64_t startTicks = 0;
    uint64_t generation = 0;
    uint64_t checkedAt = 0;  // kernel threads: the pass they were last read
    bool kernelThread = false;
    std::string name;
    std::string comm;  // changes when the process runs another program
    uint32_t session = 0;
    bool ioReadable = true;
    int statFd = -1, statmFd = -1, ioFd = -1;
    // What the last full read found, and the stat figures that tell whether it is stale.
    bool measured = false;
    uint64_t cpuTicks = 0, faults = 0, rssPages = 0;
    PidStatm statm;
    PidIo io;
  };

  void closeFd(int& fd) {
    if (fd < 0) return;
    ::close(fd);
    fd = -1;
    --keptFiles_;
  }
  void closeFiles(Known& k) {
    closeFd(k.statFd);
    closeFd(k.statmFd);
    closeFd(k.ioFd);
  }

  // Opens name in a process's folder and reads it once; the file stays open in keep when
  // the budget allows. The byte count, or -1 with errno set.
  ssize_t openAndRead(int dir, const char* name, char* buf, size_t cap, int& keep) {
    int fd = ::openat(dir, name, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return -1;
    ssize_t n;
    do n = ::read(fd, buf, cap);
    while (n < 0 && errno == EINTR);
    int saved = errno;
    if (n >= 0 && keptFiles_ < fdBudget_) {
      keep = fd;
      ++keptFiles_;
    } else {
      ::close(fd);
    }
    errno = saved;
    return n;
  }

  // Reads a file kept open, or opens it through the process's folder (opened on demand).
  ssize_t readFile(int& fd, uint32_t pid, const char* name, char* buf, size_t cap, int& dir) {
    if (fd >= 0) {
      ssize_t n = rereadFd(fd, buf, cap);
      if (n >= 0) return n;
      int saved = errno;
      closeFd(fd);
      errno = saved;
      return -1;
    }
    if (dir < 0) {
      char path[16];
      std::snprintf(path, sizeof path, "%u", pid);
      dir = openDirAt(procFd_, path);
      if (dir < 0) return -1;
    }
    return openAndRead(dir, name, buf, cap, fd);
  }

  bool readProcess(uint32_t pid, const char* dirName, procRaw& p) {
    auto found = known_.find(pid);
    if (found != known_.end() && found->second.kernelThread &&
        generation_ - found->second.checkedAt < kKernelThreadRecheck) {
      found->second.generation = generation_;
      return false;
    }
    int dir = -1;
    bool ok = readInto(pid, dirName, p, found, dir);
    if (dir >= 0) ::close(dir);
    return ok;
  }

  bool readInto(uint32_t pid, const char* dirName, procRaw& p,
                std::unordered_map<uint32_t, Known>::iterator found, int& dir) {
    char buf[2048];
    PidStat st;
    bool same = false;
    ssize_t n = -1;
    if (found != known_.end() && found->second.statFd >= 0) {
      // A file kept open belongs to the process it was opened for: once that process has
      // ended it reads nothing, even when the pid went to another one.
      n = rereadFd(found->second.statFd, buf, sizeof buf);
      same = n > 0 && parsePidStat(std::string_view(buf, size_t(n)), st) && st.pid == pid &&
             st.startTicks == found->second.startTicks;
    }
    if (!same) {
      if (found != known_.end()) closeFiles(found->second);
      dir = openDirAt(procFd_, dirName);
      if (dir < 0) return false;
      int statFd = -1;
      n = openAndRead(dir, "stat", buf, sizeof buf, statFd);
      if (n <= 0 || !parsePidStat(std::string_view(buf, size_t(n)), st) || st.pid != pid) {
        if (statFd >= 0) closeFd(statFd);
        return false;
      }
      if (found == known_.end()) found = known_.emplace(pid, Known{}).first;
      Known& k = found->second;
      if (k.generation == 0 || k.startTicks != st.startTicks || k.kernelThread) {
        k = Known{};
        k.startTicks = st.startTicks;
      }
      k.statFd = statFd;
    }
    Known& k = found->second;
    k.generation = generation_;
    if (st.flags & kKernelThreadFlag) {
      closeFiles(k);
      k.kernelThread = true;
      k.checkedAt = generation_;
      return false;
    }
    if (k.name.empty() || k.comm != st.comm) {
      // A process not seen before, or one that now runs another program: the details
      // that do not change while a program runs are read again.
      if (dir < 0) dir = openDirAt(procFd_, dirName);
      if (dir < 0) return false;
      k.comm.assign(st.comm);
      std::string exe(exePathFromLink(readLinkAt(dir, "exe")));
      std::string_view base = baseName(exe);
      k.name = base.empty() ? k.comm : std::string(base);
      char status[4096];
      ssize_t sn = readAt(dir, "status", status, sizeof status);
      std::optional<uint32_t> uid;
      if (sn > 0) uid = parseStatusUid(std::string_view(status, size_t(sn)));
      k.session = uid ? sessionOfUid(*uid) : 0;
      k.ioReadable = true;
      k.measured = false;
      closeFd(k.ioFd);
    }

    uint64_t cpuTicks = st.utimeTicks + st.stimeTicks;
    bool stale = !k.measured || cpuTicks != k.cpuTicks || st.faults != k.faults ||
                 st.rssPages != k.rssPages || (generation_ + pid) % kFullReadEvery == 0;
    if (stale) {
      n = readFile(k.statmFd, pid, "statm", buf, sizeof buf, dir);
      if (n <= 0 || !parsePidStatm(std::string_view(buf, size_t(n)), k.statm)) {
        if (n < 0 && (errno == ENOENT || errno == ESRCH)) return false;  // it ended meanwhile
        k.statm = PidStatm{};
      }
      if (k.ioReadable) {
        n = readFile(k.ioFd, pid, "io", buf, sizeof buf, dir);
        if (n < 0 && (errno == EACCES || errno == EPERM)) k.ioReadable = false;
        else if (n > 0) parsePidIo(std::string_view(buf, size_t(n)), k.io);
      }
      k.measured = true;
      k.cpuTicks = cpuTicks;
      k.faults = st.faults;
      k.rssPages = st.rssPages;
    }
    const PidStatm& statm = k.statm;
    const PidIo& io = k.io;

    p.PID = pid;
    p.PPID = st.ppid;
    p.Name = k.name;
    p.Session = k.session;
    p.Threads = st.threads;
    p.CPUTime = (st.utimeTicks + st.stimeTicks) * hundredNsPerTick_;
    p.CreateTime = int64_t(st.startTicks * hundredNsPerTick_);
    p.WorkingSet = statm.residentPages * pageBytes_;
    p.PrivateWS = (statm.residentPages - statm.sharedPages) * pageBytes_;
    p.PrivateUse = statm.dataPages * pageBytes_;
    p.ReadBytes = io.rchar;
    p.WriteBytes = io.wchar;
    p.OtherBytes = 0;
    p.Ended = st.state == 'Z' || st.state == 'X';
    return true;
  }

  std::string root_;
  int procFd_ = -1;
  uint64_t hundredNsPerTick_ = 100'000;
  uint64_t pageBytes_ = 4096;
  uint64_t generation_ = 0;
  long fdBudget_ = 512;
  long keptFiles_ = 0;
  std::unordered_map<uint32_t, Known> known_;
  DesktopEntries desktop_;
};

}  // namespace

std::unique_ptr<Processes> makeProcesses(const std::string& root) {
  return makeProcesses(root, userDesktopDirs());
}

std::unique_ptr<Processes> makeProcesses(const std::string& root, DesktopDirs dirs) {
  return std::make_unique<LinuxProcesses>(root, std::move(dirs));
}

}  // namespace os::lnx
