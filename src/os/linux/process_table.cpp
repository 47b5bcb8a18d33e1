// Linux: the process table from /proc, one directory handle per process.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <unordered_map>

#include "os/linux/desktop_entries.h"
#include "os/linux/file_read.h"
#include "os/linux/monitoring.h"
#include "os/linux/parse/pid_files.h"

namespace os {
namespace {

namespace lp = linuxparse;
namespace fs = linuxfs;

// Guarantees a trailing slash so that root_ + "proc" is a path; an empty root becomes "/", which
// names the live /proc.
std::string withSlash(std::string root) {
  if (root.empty() || root.back() != '/') root.push_back('/');
  return root;
}

// Accepts only non-empty all-digit names that fit in 32 bits, so ".", "self" and "4294967296" are
// rejected; the range check runs after every digit, so v cannot overflow.
bool pidName(const char* s, uint32_t& pid) {
  uint64_t v = 0;
  if (!*s) return false;
  for (; *s; ++s) {
    if (*s < '0' || *s > '9') return false;
    v = v * 10 + uint64_t(*s - '0');
    if (v > UINT32_MAX) return false;
  }
  pid = uint32_t(v);
  return true;
}

class LinuxProcesses final : public Processes {
 public:
  LinuxProcesses(std::string root, DesktopDirs dirs)
      : root_(withSlash(std::move(root))), desktop_(std::move(dirs)) {
    procFd_ = fs::openDir(root_ + "proc");
    long tick = ::sysconf(_SC_CLK_TCK);
    // Converts clock ticks to 100 ns units: at 100 ticks per second each tick is 10,000,000 / 100
    // = 100,000 units (10 ms), which is also the fallback when sysconf fails.
    hundredNsPerTick_ = tick > 0 ? 10'000'000 / uint64_t(tick) : 100'000;
    long page = ::sysconf(_SC_PAGESIZE);
    pageBytes_ = page > 0 ? uint64_t(page) : 4096;
  }

  ~LinuxProcesses() override {
    if (procFd_ >= 0) ::close(procFd_);
  }

  bool readProcesses(std::vector<procRaw>& out) override {
    size_t count = 0;
    // The /proc handle stays open across passes and is rewound so that each pass lists it from the
    // start; a failed rewind empties out.
    if (procFd_ < 0 || ::lseek(procFd_, 0, SEEK_SET) != 0) {
      out.clear();
      return false;
    }
    // Each process seen in this pass is stamped with this generation; the sweep after the loop
    // drops entries with an older stamp.
    ++generation_;
    alignas(8) char dents[16384];
    while (true) {
      // Fills the buffer with variable-length records that are stepped through by d_reclen; an
      // interrupted call is retried, and any other error discards the partial table.
      ssize_t n = ::getdents64(procFd_, dents, sizeof dents);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        out.clear();
        return false;
      }
      if (n == 0) break;
      for (ssize_t off = 0; off < n;) {
        auto* d = reinterpret_cast<dirent64*>(dents + off);
        off += d->d_reclen;
        uint32_t pid;
        if (!pidName(d->d_name, pid)) continue;
        // Slots in out are reused from earlier calls and grown only when needed; a process that
        // fails to read leaves its slot for the next pid, and the resize trims the unused tail.
        if (count == out.size()) out.emplace_back();
        if (readProcess(pid, d->d_name, out[count])) ++count;
      }
    }
    out.resize(count);
    // Forget the processes not seen in this pass.
    for (auto it = known_.begin(); it != known_.end();)
      it = it->second.generation == generation_ ? std::next(it) : known_.erase(it);
    return true;
  }

  std::string processPath(uint32_t pid, int64_t createTime) override {
    if (procFd_ < 0) return {};
    int dir = fs::openDirAt(procFd_, std::to_string(pid).c_str());
    if (dir < 0) return {};
    std::string path;
    bool same = true;
    // A createTime of -1 skips the identity check; otherwise the start time must match exactly, so
    // a reused pid yields an empty path.
    if (createTime != -1) {
      char buf[2048];
      ssize_t n = fs::readAt(dir, "stat", buf, sizeof buf);
      lp::PidStat st;
      same = n > 0 && lp::parsePidStat(std::string_view(buf, size_t(n)), st) &&
             int64_t(st.startTicks * hundredNsPerTick_) == createTime;
    }
    if (same) path = std::string(lp::exePathFromLink(fs::readLinkAt(dir, "exe")));
    ::close(dir);
    return path;
  }

  std::string versionString(const std::string& path, const std::string& field) override {
    if (path.empty()) return {};
    // Only the display-name fields are answered, both from the desktop entry that matches the
    // path.
    if (field == "FileDescription" || field == "ProductName") return desktop_.displayName(path);
    return {};  // desktop entries name no company or version
  }

  std::optional<std::string> iconPNG(const std::string& path) override {
    if (path.empty()) return std::nullopt;
    return desktop_.iconPNG(path);
  }

  bool namesHaveExtensions() const override { return false; }

 private:
  // What is kept of a process between passes: the details read once.
  struct Known {
    uint64_t startTicks = 0;
    uint64_t generation = 0;
    std::string name;
    uint32_t session = 0;
    // Cleared once reading io is denied, so later passes stop trying for this process.
    bool ioReadable = true;
  };

  // Reads one process into p; false when it is gone, unreadable or a kernel thread.
  bool readProcess(uint32_t pid, const char* dirName, procRaw& p) {
    int dir = fs::openDirAt(procFd_, dirName);
    if (dir < 0) return false;
    bool ok = readFrom(dir, pid, p);
    ::close(dir);
    return ok;
  }

  bool readFrom(int dir, uint32_t pid, procRaw& p) {
    char buf[2048];
    ssize_t n = fs::readAt(dir, "stat", buf, sizeof buf);
    lp::PidStat st;
    // Rejects unparsable stat data and a pid that differs from the directory name.
    if (n <= 0 || !lp::parsePidStat(std::string_view(buf, size_t(n)), st) || st.pid != pid)
      return false;
    if (st.flags & lp::kKernelThreadFlag) return false;

    Known& k = known_[pid];
    // generation 0 marks an entry just created by operator[]; a different start time means the pid
    // now belongs to a new process.
    if (k.generation == 0 || k.startTicks != st.startTicks) {
      // A process not seen before (or a new one under a reused pid): the details that
      // never change are read once.
      k = Known{};
      k.startTicks = st.startTicks;
      std::string exe(lp::exePathFromLink(fs::readLinkAt(dir, "exe")));
      std::string_view base = lp::baseName(exe);
      // Falls back to the stat command name when the exe link gives no base name.
      k.name = base.empty() ? std::string(st.comm) : std::string(base);
      char status[4096];
      ssize_t sn = fs::readAt(dir, "status", status, sizeof status);
      std::optional<uint32_t> uid;
      if (sn > 0) uid = lp::parseStatusUid(std::string_view(status, size_t(sn)));
      // Session 0 when the uid cannot be read or mapped.
      k.session = uid ? lp::sessionOfUid(*uid) : 0;
    }
    k.generation = generation_;

    lp::PidStatm statm;
    n = fs::readAt(dir, "statm", buf, sizeof buf);
    if (n <= 0 || !lp::parsePidStatm(std::string_view(buf, size_t(n)), statm)) {
      // A statm read that fails because the process has gone drops it; any other failure gives
      // zeroed memory figures for this pass.
      if (n < 0 && (errno == ENOENT || errno == ESRCH)) return false;  // it ended meanwhile
      statm = lp::PidStatm{};
    }

    lp::PidIo io;
    if (k.ioReadable) {
      n = fs::readAt(dir, "io", buf, sizeof buf);
      // Only a permission error disables io for good; other failures leave the counters at zero
      // for this pass.
      if (n < 0 && (errno == EACCES || errno == EPERM)) k.ioReadable = false;
      else if (n > 0) lp::parsePidIo(std::string_view(buf, size_t(n)), io);
    }

    p.PID = pid;
    p.PPID = st.ppid;
    p.Name = k.name;
    p.Session = k.session;
    p.Threads = st.threads;
    // E.g. 150 ticks × 100,000 = 15,000,000 units, which is 1.5 s.
    p.CPUTime = (st.utimeTicks + st.stimeTicks) * hundredNsPerTick_;
    p.CreateTime = int64_t(st.startTicks * hundredNsPerTick_);
    p.WorkingSet = statm.residentPages * pageBytes_;
    // Private working set is resident minus shared pages.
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
  std::unordered_map<uint32_t, Known> known_;
  DesktopEntries desktop_;
};

}  // namespace

namespace {

// The absolute folders of a colon-separated list; relative ones are ignored.
void appendFolders(const std::string& list, std::vector<std::string>& out) {
  size_t start = 0;
  for (size_t i = 0; i <= list.size(); ++i) {
    // Runs to i == size so that the piece after the last colon is taken as well; "a::/b" yields
    // only "/b", since empty and relative pieces are skipped.
    if (i < list.size() && list[i] != ':') continue;
    std::string part = list.substr(start, i - start);
    if (!part.empty() && part[0] == '/') out.push_back(part);
    start = i + 1;
  }
}

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

}  // namespace

DesktopDirs userDesktopDirs() {
  DesktopDirs d;
  std::string dataHome = env("XDG_DATA_HOME");
  // A missing or relative XDG_DATA_HOME falls back to $HOME/.local/share; with no HOME the empty
  // string adds nothing.
  if (dataHome.empty() || dataHome[0] != '/') {
    std::string home = env("HOME");
    dataHome = home.empty() ? std::string() : home + "/.local/share";
  }
  appendFolders(dataHome, d.dataDirs);
  std::string dataDirs = env("XDG_DATA_DIRS");
  // The usual system defaults apply when the variables are unset or empty.
  appendFolders(dataDirs.empty() ? "/usr/local/share:/usr/share" : dataDirs, d.dataDirs);
  std::string path = env("PATH");
  appendFolders(path.empty() ? "/usr/local/bin:/usr/bin:/bin" : path, d.pathDirs);
  return d;
}

std::unique_ptr<Processes> makeProcesses(const std::string& root) {
  return makeProcesses(root, userDesktopDirs());
}

std::unique_ptr<Processes> makeProcesses(const std::string& root, DesktopDirs dirs) {
  return std::make_unique<LinuxProcesses>(root, std::move(dirs));
}

}  // namespace os
