// Linux: system-wide readings from /proc and /sys.
#include <fcntl.h>
#include <poll.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "os/linux/factory.h"
#include "os/linux/file_read.h"
#include "os/linux/parse/cpu_facts.h"
#include "os/linux/parse/diskstats.h"
#include "os/linux/parse/drive_mounts.h"
#include "os/linux/parse/meminfo.h"
#include "os/linux/parse/net_dev.h"
#include "os/linux/parse/pid_files.h"
#include "os/linux/parse/proc_stat.h"
#include "os/linux/system.h"
#include "util/strings.h"

namespace os::lnx {
namespace {

int openFile(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }

// Hardware monitors of graphics cards are left out: reading them wakes a sleeping card.
bool skippedHwmon(const std::string& name) {
  return name == "amdgpu" || name == "radeon" || name == "nouveau";
}

class LinuxCounters final : public Counters {
 public:
  explicit LinuxCounters(std::string root) : root_(withSlash(std::move(root))) {
    statFd_ = openFile(root_ + "proc/stat");
    meminfoFd_ = openFile(root_ + "proc/meminfo");
    diskstatsFd_ = openFile(root_ + "proc/diskstats");
    netDevFd_ = openFile(root_ + "proc/net/dev");
    mountinfoFd_ = openFile(root_ + "proc/self/mountinfo");
    sysBlockFd_ = openDir(root_ + "sys/block");
    buf_.resize(64 * 1024);
    scanSensors();
  }

  ~LinuxCounters() override {
    for (int fd : {statFd_, meminfoFd_, diskstatsFd_, netDevFd_, mountinfoFd_, sysBlockFd_})
      if (fd >= 0) ::close(fd);
  }

  void read(CounterReading& out) override {
    // The reading reuses this object's buffers; one reader at a time.
    std::lock_guard lock(readMu_);
    // /proc/stat ends in long interrupt lines; the first line is all that is needed.
    if (std::string_view t = reread(statFd_, 4096); !t.empty()) out.cpu = parseCpuTimes(t);
    if (std::string_view t = reread(meminfoFd_); !t.empty())
      out.memoryOk = parseMeminfo(t, out.memory);
    readDisks(out);
    readNetwork(out);
    if (++readsSinceScan_ >= kRescanEvery) scanSensors();
    readTemperatures(out);
    readPerfLimit(out);
  }

  PowerStatus powerStatus() override { return readPowerStatus(root_); }

  std::optional<DiskSpace> diskSpace(const std::string& path) override {
    struct statvfs st;
    if (::statvfs(path.c_str(), &st) != 0) return std::nullopt;
    DiskSpace d;
    d.freeForUser = uint64_t(st.f_bavail) * st.f_frsize;
    d.total = uint64_t(st.f_blocks) * st.f_frsize;
    if (st.f_bfree > st.f_bavail) d.reservedFree = uint64_t(st.f_bfree - st.f_bavail) * st.f_frsize;
    return d;
  }

  std::string systemDrive() override { return "/"; }
  std::string systemRoot() override { return root_; }

  HardwareFacts hardwareFacts() override {
    HardwareFacts f;
    std::string cpuinfo;
    readText(root_ + "proc/cpuinfo", cpuinfo);
    f.cpuName = cpuModelName(cpuinfo);
    std::string online;
    std::optional<std::vector<int>> cpus;
    if (readText(root_ + "sys/devices/system/cpu/online", online)) cpus = parseCpuList(online);
    // The machine's processors, not the ones this process may use: every other process's
    // load is shared out over all of them, as the machine's own load is.
    if (cpus) f.logicalCores = int(cpus->size());
    if (f.logicalCores <= 0) f.logicalCores = int(::sysconf(_SC_NPROCESSORS_ONLN));
    f.physicalCores = topologyCores(cpus);
    if (!f.physicalCores) f.physicalCores = cpuinfoPhysicalCores(cpuinfo);
    return f;
  }

  std::optional<util::Millis> uptime() override {
    std::string text;
    if (!readText(root_ + "proc/uptime", text)) return std::nullopt;
    auto s = parseUptimeSeconds(text);
    if (!s) return std::nullopt;
    return util::Millis(int64_t(*s * 1000));
  }

 private:
  static constexpr int kRescanEvery = 60;

  struct DiskKind {
    std::string name;
    bool physical = false;
  };
  struct Drive {
    std::string key;  // the mount point
    uint32_t major = 0, minor = 0;
    std::string device;  // the block device's name in diskstats, e.g. "nvme0n1p2"
  };
  struct FreqPolicy {
    std::string maxFile;
    double ratedKHz = 0;
  };

  std::string_view reread(int fd, size_t cap = 0) {
    if (fd < 0) return {};
    if (cap == 0 || cap > buf_.size()) cap = buf_.size();
    ssize_t n = rereadFd(fd, buf_.data(), cap);
    return n > 0 ? std::string_view(buf_.data(), size_t(n)) : std::string_view();
  }

  // A whole disk that is a real device: listed in /sys/block with a device behind it
  // (partitions, loop, zram, device-mapper and RAID devices are not).
  bool physicalDisk(std::string_view name) {
    for (const DiskKind& k : diskKinds_)
      if (k.name == name) return k.physical;
    std::string n(name);
    bool physical = sysBlockFd_ >= 0 && n.find('/') == std::string::npos &&
                    existsAt(sysBlockFd_, (n + "/device").c_str());
    diskKinds_.push_back({n, physical});
    return physical;
  }

  void refreshMounts() {
    bool changed = drivesUnread_;
    if (!changed && mountinfoFd_ >= 0) {
      // The kernel flags the mount table's file when a mount was added or removed.
      pollfd p{mountinfoFd_, POLLPRI, 0};
      changed = ::poll(&p, 1, 0) > 0 && (p.revents & (POLLPRI | POLLERR));
    }
    if (!changed) return;
    drivesUnread_ = false;
    drives_.clear();
    std::string text;
    if (!readText(root_ + "proc/self/mountinfo", text)) return;
    for (const lnx::MountEntry& m : lnx::driveMounts(lnx::parseMountInfo(text))) {
      Drive d;
      d.key = m.mountPoint;
      d.major = m.major;
      d.minor = m.minor;
      // btrfs and others mount under an anonymous device number; the source names the
      // block device (through a link for /dev/mapper and /dev/disk names).
      if (util::startsWith(m.source, "/dev/")) {
        std::string real = realPath(root_ + m.source.substr(1));
        d.device = std::string(baseName(real.empty() ? m.source : real));
      }
      drives_.push_back(std::move(d));
    }
  }

  void readDisks(CounterReading& out) {
    refreshMounts();
    std::string_view text = reread(diskstatsFd_);
    DiskstatsLine line;
    while (nextDiskstatsLine(text, line)) {
      uint64_t read = line.readSectors * 512, written = line.writeSectors * 512;
      if (physicalDisk(line.name)) {
        out.disks.emplace_back();
        DiskMeter& d = out.disks.back();
        d.name.assign(line.name);
        d.readBytes = Meter::counting(read);
        d.writeBytes = Meter::counting(written);
        d.busyMs = Meter::counting(line.ioTicksMs);
      }
      for (const Drive& drive : drives_) {
        bool same = (drive.major == line.major && drive.minor == line.minor) ||
                    (!drive.device.empty() && drive.device == line.name);
        if (!same) continue;
        out.drives.emplace_back();
        DriveMeter& m = out.drives.back();
        m.key = drive.key;
        m.readBytes = Meter::counting(read);
        m.writeBytes = Meter::counting(written);
      }
    }
  }

  void readNetwork(CounterReading& out) {
    std::string_view text = reread(netDevFd_);
    NetDevLine line;
    while (nextNetDevLine(text, line)) {
      out.interfaces.emplace_back();
      InterfaceMeter& n = out.interfaces.back();
      n.name.assign(line.name);
      n.loopback = line.name == "lo";
      n.receivedBytes = Meter::counting(line.receivedBytes);
      n.sentBytes = Meter::counting(line.sentBytes);
    }
  }

  // Finds the temperature files and processor frequency policies; repeated now and then
  // so that drivers loaded late are seen.
  void scanSensors() {
    readsSinceScan_ = 0;
    tempFiles_.clear();
    std::string thermal = root_ + "sys/class/thermal/";
    for (const std::string& zone : listDir(thermal))
      if (util::startsWith(zone, "thermal_zone")) tempFiles_.push_back(thermal + zone + "/temp");
    std::string hwmon = root_ + "sys/class/hwmon/";
    for (const std::string& chip : listDir(hwmon)) {
      std::string name;
      readText(hwmon + chip + "/name", name);
      if (skippedHwmon(util::trim(name))) continue;
      for (const std::string& f : listDir(hwmon + chip))
        if (util::startsWith(f, "temp") && f.size() > 6 && util::endsWith(f, "_input"))
          tempFiles_.push_back(hwmon + chip + "/" + f);
    }
    std::sort(tempFiles_.begin(), tempFiles_.end());

    policies_.clear();
    std::string cpufreq = root_ + "sys/devices/system/cpu/cpufreq/";
    for (const std::string& p : listDir(cpufreq)) {
      if (!util::startsWith(p, "policy")) continue;
      std::string dir = cpufreq + p + "/", text;
      // The rated speed is the base frequency where the driver says it (Intel), else the
      // highest the processor may reach.
      std::optional<long long> rated;
      if (readText(dir + "base_frequency", text)) rated = parseSysfsNumber(text);
      if ((!rated || *rated <= 0) && readText(dir + "cpuinfo_max_freq", text))
        rated = parseSysfsNumber(text);
      if (rated && *rated > 0) policies_.push_back({dir + "scaling_max_freq", double(*rated)});
    }
  }

  bool readSmall(const std::string& path, std::string_view& text) {
    ssize_t n = readAt(AT_FDCWD, path.c_str(), small_, sizeof small_);
    if (n <= 0) return false;
    text = std::string_view(small_, size_t(n));
    return true;
  }

  void readTemperatures(CounterReading& out) {
    std::string_view text;
    for (const std::string& f : tempFiles_)
      if (readSmall(f, text))
        if (auto t = parseMilliCelsius(text)) out.tempsC.push_back(*t);
  }

  // How far the processors may run: the frequency cap the kernel sets (lowered by thermal
  // and power limits) against the rated speed, averaged over the frequency policies.
  void readPerfLimit(CounterReading& out) {
    double sum = 0;
    int n = 0;
    std::string_view text;
    for (const FreqPolicy& p : policies_) {
      if (!readSmall(p.maxFile, text)) continue;
      auto cap = parseSysfsNumber(text);
      if (!cap || *cap <= 0) continue;
      sum += double(*cap) / p.ratedKHz * 100.0;
      ++n;
    }
    if (n > 0) out.perfLimitPercent = sum / n;
  }

  std::optional<int> topologyCores(const std::optional<std::vector<int>>& cpus) {
    if (!cpus || cpus->empty()) return std::nullopt;
    std::vector<std::pair<long long, long long>> pairs;
    std::string text;
    for (int cpu : *cpus) {
      std::string dir = root_ + "sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/";
      std::optional<long long> pkg, core;
      if (readText(dir + "physical_package_id", text)) pkg = parseSysfsNumber(text);
      if (readText(dir + "core_id", text)) core = parseSysfsNumber(text);
      if (!pkg || !core) return std::nullopt;
      pairs.emplace_back(*pkg, *core);
    }
    return distinctCores(std::move(pairs));
  }

  std::mutex readMu_;
  std::string root_;
  int statFd_ = -1, meminfoFd_ = -1, diskstatsFd_ = -1, netDevFd_ = -1, mountinfoFd_ = -1;
  int sysBlockFd_ = -1;
  std::vector<char> buf_;
  char small_[128];
  std::vector<DiskKind> diskKinds_;
  std::vector<Drive> drives_;
  bool drivesUnread_ = true;
  std::vector<std::string> tempFiles_;
  std::vector<FreqPolicy> policies_;
  int readsSinceScan_ = 0;
};

}  // namespace

std::unique_ptr<Counters> makeCounters(const std::string& root) {
  return std::make_unique<LinuxCounters>(root);
}

}  // namespace os::lnx
