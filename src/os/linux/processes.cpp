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
    // Files are kept open between passes, which needs descriptors: the soft limit (1,024
    // on many desktops) is raised to the hard one, as far as the system allows.
    rlimit lim{};
    if (::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < lim.rlim_max) {
      lim.rlim_cur = lim.rlim_max;
      ::setrlimit(RLIMIT_NOFILE, &lim);
    }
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
    fdBudget_ = keptFileBudget();
    incomplete_ = false;
    bool complete = forEachEntry(procFd_, [&](const char* name) {
      uint32_t pid;
      if (incomplete_ || !decimalName(name, pid)) return;
      if (count == out.size()) out.emplace_back();
      if (readProcess(pid, name, out[count])) ++count;
    });
    // A process whose files could not be opened for want of descriptors or memory is not
    // known to be gone: a table without it would report it closed.
    if (!complete || incomplete_) {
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
  // At most this many files stay open between passes, and never more than half of the
  // descriptor limit, so that the rest of the program keeps enough. Each process's stat
  // and io files come first; its statm file is kept only while half the budget is free.
  static constexpr long kMaxKeptFiles = 8192;
  // Kernel threads are skipped without reading; whether the pid still is one is checked
  // again every few passes, in case it ended and its pid went to a program.
  static constexpr uint64_t kKernelThreadRecheck = 16;
  // Memory counters are read again only when the process ran, faulted or changed its
  // resident size since the last pass, and every few passes regardless: a process that
  // did not run keeps its memory as it was. Its I/O is read every pass: a writer that
  // waits on the disk uses no processor time, yet its writes go on.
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
    // What the last memory read found, and the stat figures that tell whether it is stale.
    bool measured = false;
    uint64_t cpuTicks = 0, faults = 0, rssPages = 0;
    PidStatm statm;
    PidIo io;
  };

  // How a failed open or read of a process's file is taken.
  enum class Failure { Gone, Denied, Other };
  static Failure failureOf(int err) {
    if (err == ENOENT || err == ESRCH || err == ENOTDIR) return Failure::Gone;
    if (err == EACCES || err == EPERM) return Failure::Denied;
    return Failure::Other;
  }
  // A failure that says nothing about the process (no descriptor, no memory) leaves the
  // pass incomplete rather than the process out.
  bool failed(int err) {
    if (failureOf(err) == Failure::Other) incomplete_ = true;
    return false;
  }

  long keptFileBudget() const {
    rlimit lim{};
    if (::getrlimit(RLIMIT_NOFILE, &lim) != 0) return 0;
    if (lim.rlim_cur == RLIM_INFINITY) return kMaxKeptFiles;
    return std::min<long>(kMaxKeptFiles, long(lim.rlim_cur / 2));
  }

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

  // Opens name in the process's folder: through dir when it is open, else by a path from
  // /proc, which spares opening the folder itself.
  int openInProcess(int dir, uint32_t pid, const char* name) {
    if (dir >= 0) return ::openat(dir, name, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    char path[40];
    std::snprintf(path, sizeof path, "%u/%s", pid, name);
    return ::openat(procFd_, path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  }

  // Opens and reads a file once; it stays open in keep when keep is given and the budget
  // allows. The byte count, or -1 with errno set.
  ssize_t openAndRead(int dir, uint32_t pid, const char* name, char* buf, size_t cap,
                      int* keep) {
    int fd = openInProcess(dir, pid, name);
    if (fd < 0) return -1;
    ssize_t n;
    do n = ::read(fd, buf, cap);
    while (n < 0 && errno == EINTR);
    int saved = errno;
    if (keep && n >= 0 && keptFiles_ < fdBudget_) {
      *keep = fd;
      ++keptFiles_;
    } else {
      ::close(fd);
    }
    errno = saved;
    return n;
  }

  // Reads a file kept open, or opens it (and keeps it when keep is set and the budget
  // allows).
  ssize_t readKept(int& fd, int dir, uint32_t pid, const char* name, char* buf, size_t cap,
                   bool keep = true) {
    if (fd >= 0) {
      ssize_t n = rereadFd(fd, buf, cap);
      if (n >= 0) return n;
      int saved = errno;
      closeFd(fd);
      errno = saved;
      return -1;
    }
    return openAndRead(dir, pid, name, buf, cap, keep ? &fd : nullptr);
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
    bool ended = false;  // the process the kept file was opened for has ended
    ssize_t n = -1;
    if (found != known_.end() && found->second.statFd >= 0) {
      // A file kept open belongs to the process it was opened for: once that process has
      // ended it reads nothing, even when the pid went to another one.
      n = rereadFd(found->second.statFd, buf, sizeof buf);
      same = n > 0 && parsePidStat(std::string_view(buf, size_t(n)), st) && st.pid == pid &&
             st.startTicks == found->second.startTicks;
      ended = !same;
    }
    if (!same) {
      if (found != known_.end()) closeFiles(found->second);
      int statFd = -1;
      n = openAndRead(-1, pid, "stat", buf, sizeof buf, &statFd);
      if (n < 0) return failed(errno);
      if (n == 0 || !parsePidStat(std::string_view(buf, size_t(n)), st) || st.pid != pid) {
        if (statFd >= 0) closeFd(statFd);
        return false;
      }
      if (found == known_.end()) found = known_.emplace(pid, Known{}).first;
      Known& k = found->second;
      // A new process under a known pid may have started within the same clock tick:
      // the ended file tells it apart where the start time cannot.
      if (k.generation == 0 || ended || k.startTicks != st.startTicks || k.kernelThread) {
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
    // A process that has ended but was not yet collected by its parent runs nothing and
    // holds nothing: it is no longer part of any program. (A leader that ended while
    // other threads of it run shows the same state, with the threads still counted.)
    if ((st.state == 'Z' || st.state == 'X') && st.threads <= 1) return false;
    if (k.name.empty() || k.comm != st.comm) {
      // A process not seen before, or one that now runs another program: the details
      // that do not change while a program runs are read again.
      if (dir < 0) dir = openDirAt(procFd_, dirName);
      if (dir < 0) return failed(errno);
      k.comm.assign(st.comm);
      std::string exe(exePathFromLink(readLinkAt(dir, "exe")));
      std::string_view base = baseName(exe);
      k.name = base.empty() ? k.comm : std::string(base);
      char status[4096];
      ssize_t sn = readAt(dir, "status", status, sizeof status);
      if (sn < 0 && failureOf(errno) == Failure::Other) return failed(errno);
      std::optional<uint32_t> uid;
      if (sn > 0) uid = parseStatusUid(std::string_view(status, size_t(sn)));
      k.session = uid ? sessionOfUid(*uid) : 0;
      k.ioReadable = true;
      k.measured = false;
      closeFd(k.statmFd);
      closeFd(k.ioFd);
    }

    uint64_t cpuTicks = st.utimeTicks + st.stimeTicks;
    bool stale = !k.measured || cpuTicks != k.cpuTicks || st.faults != k.faults ||
                 st.rssPages != k.rssPages || (generation_ + pid) % kFullReadEvery == 0;
    if (stale) {
      n = readKept(k.statmFd, dir, pid, "statm", buf, sizeof buf, keptFiles_ < fdBudget_ / 2);
      if (n < 0) {
        if (failureOf(errno) != Failure::Denied) return failed(errno);
        k.statm = PidStatm{};
      } else if (!parsePidStatm(std::string_view(buf, size_t(n)), k.statm)) {
        k.statm = PidStatm{};
      }
      k.measured = true;
      k.cpuTicks = cpuTicks;
      k.faults = st.faults;
      k.rssPages = st.rssPages;
    }
    if (k.ioReadable) {
      n = readKept(k.ioFd, dir, pid, "io", buf, sizeof buf);
      if (n < 0) {
        // Not ours to read, or a kernel that keeps no such counts.
        if (failureOf(errno) == Failure::Other) return failed(errno);
        k.ioReadable = false;
      } else if (n > 0) {
        parsePidIo(std::string_view(buf, size_t(n)), k.io);
      }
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
    return true;
  }

  std::string root_;
  int procFd_ = -1;
  uint64_t hundredNsPerTick_ = 100'000;
  uint64_t pageBytes_ = 4096;
  uint64_t generation_ = 0;
  long fdBudget_ = 512;
  bool incomplete_ = false;  // this pass met a process it could not read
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
