// Linux: graphics adapters from /sys/class/drm (and NVML), per-process use from the
// fdinfo of open DRM devices.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "os/linux/factory.h"
#include "os/linux/file_read.h"
#include "os/linux/nvml.h"
#include "os/linux/parse/drm_fdinfo.h"
#include "os/linux/parse/pci_ids.h"
#include "os/linux/parse/pid_files.h"
#include "os/linux/parse/text_scan.h"
#include "util/strings.h"

namespace os::lnx {
namespace {

// A process's open files are looked through again every few readings; in between only
// the DRM files found last time are read.
constexpr uint64_t kFdRescanEvery = 5;

// An unknown id gives an empty string, which adapterName treats as no vendor and replaces with the
// driver name.
const char* vendorShort(uint32_t id) {
  switch (id) {
    case 0x1002:
    case 0x1022: return "AMD";
    case 0x10de: return "NVIDIA";
    case 0x8086: return "Intel";
    case 0x5143: return "Qualcomm";
    default: return "";
  }
}

// Cards are found once, in the constructor, and never scanned again; read gathers per-process
// engine time and memory from the fdinfo of open DRM files, card memory from sysfs, and NVML
// readings, into one GpuReading.
class LinuxGpu final : public Gpu {
 public:
  LinuxGpu(std::string root, const std::string& nvmlLibrary) : root_(withSlash(std::move(root))) {
    scanCards();
    nvml_.load(nvmlLibrary);
    // /proc stays open for the object's whole life; each read rewinds and walks it.
    procFd_ = openDir(root_ + "proc");
  }
  ~LinuxGpu() override {
    if (procFd_ >= 0) ::close(procFd_);
  }

  std::vector<GpuAdapter> adapters() override {
    std::vector<GpuAdapter> out;
    for (const Card& c : cards_) {
      GpuAdapter a = c.adapter;
      // NVML devices are matched to cards by PCI address (luid equal to busId); a match gives the
      // NVML name and memory total.
      for (const Nvml::Device& d : nvml_.devices())
        if (d.busId == a.luid) {
          if (!d.name.empty()) a.name = d.name;
          a.dedicatedBytes = d.memoryTotal;
        }
      out.push_back(std::move(a));
    }
    // NVIDIA cards whose driver made no DRM device are known to NVML alone.
    for (const Nvml::Device& d : nvml_.devices()) {
      bool listed = false;
      for (const GpuAdapter& a : out) listed = listed || a.luid == d.busId;
      if (listed) continue;
      GpuAdapter a;
      a.name = d.name;
      a.vendorId = 0x10de;
      a.luid = d.busId;
      a.dedicatedBytes = d.memoryTotal;
      out.push_back(std::move(a));
    }
    return out;
  }

  void read(GpuReading& out) override {
    bool anyCard = std::any_of(cards_.begin(), cards_.end(),
                               [](const Card& c) { return !c.adapter.software; });
    // With no hardware card and no NVML device nothing is filled in and pass_ does not advance.
    out.countersExist = anyCard || !nvml_.devices().empty();
    if (!out.countersExist) return;
    // pass_ is 1 on the first reading, so 0 in PidFds means never.
    ++pass_;
    if (anyCard) readClients(out);
    for (const Card& c : cards_) {
      // Only cards whose used-memory files were readable at scan time are reported.
      if (c.vramUsedFile.empty() && c.gttUsedFile.empty()) continue;
      GpuAdapterMemory m;
      m.luid = c.adapter.luid;
      m.dedicatedUsed = readNumber(c.vramUsedFile);
      m.sharedUsed = readNumber(c.gttUsedFile);
      out.adapterMemory.push_back(std::move(m));
    }
    readNvml(out);
  }

 private:
  struct Card {
    GpuAdapter adapter;
    std::string vramUsedFile, gttUsedFile;
  };
  struct PidFds {
    // startTicks tells a reused pid from the process seen before; seenAt marks entries to drop
    // after a walk.
    uint64_t startTicks = 0;
    uint64_t scannedAt = 0;  // the pass of the last look through its open files
    uint64_t seenAt = 0;
    std::vector<int> drmFds;
  };

  void scanCards() {
    std::string drm = root_ + "sys/class/drm/";
    std::vector<std::string> names = listDir(drm);
    // Sorted so that cards are kept in name order, and of two cards with the same luid the first
    // by name stays.
    std::sort(names.begin(), names.end());
    std::string pciIds;
    for (const char* db : {"usr/share/misc/pci.ids", "usr/share/hwdata/pci.ids"})
      if (pciIds.empty()) readText(root_ + db, pciIds, 8u << 20);
    for (const std::string& n : names) {
      uint32_t number;
      // Only cardN entries; connector entries such as card0-DP-1 fail decimalName.
      if (n.rfind("card", 0) != 0 || !decimalName(n.c_str() + 4, number)) continue;
      std::string dev = drm + n + "/device/";
      Card c;
      std::string text;
      uint32_t device = 0;
      // A card is PCI only when its vendor file reads and parses as hex; otherwise it is marked
      // software.
      bool pci = readText(dev + "vendor", text) && parseHexText(text, c.adapter.vendorId);
      if (readText(dev + "device", text)) parseHexText(text, device);
      std::string driver(baseName(realPath(dev + "driver")));
      // luid is the last part of the resolved device link, the bus address that NVML busId and
      // fdinfo pdev are compared with.
      c.adapter.luid = std::string(baseName(realPath(drm + n + "/device")));
      // Frame buffers and virtual display drivers draw nothing.
      c.adapter.software = !pci || driver == "simpledrm" || driver == "vkms" || driver == "vgem" ||
                           driver == "efifb" || driver == "simple-framebuffer";
      uint64_t v = 0;
      if (readText(dev + "mem_info_vram_total", text) && parseU64Text(text, v))
        c.adapter.dedicatedBytes = v;
      if (readText(dev + "mem_info_gtt_total", text) && parseU64Text(text, v))
        c.adapter.sharedBytes = v;
      if (::access((dev + "mem_info_vram_used").c_str(), R_OK) == 0)
        c.vramUsedFile = dev + "mem_info_vram_used";
      if (::access((dev + "mem_info_gtt_used").c_str(), R_OK) == 0)
        c.gttUsedFile = dev + "mem_info_gtt_used";
      c.adapter.name = adapterName(dev, c.adapter.vendorId, device, driver, pciIds);
      bool dup = false;
      for (const Card& o : cards_) dup = dup || o.adapter.luid == c.adapter.luid;
      // A card without a luid, or with one already listed, is dropped.
      if (!dup && !c.adapter.luid.empty()) cards_.push_back(std::move(c));
    }
  }

  // Tries the pci.ids device name, then product_name, then vendor or driver with the ids: vendor
  // 0x8086, device 0x1234, with neither name found, gives "Intel graphics [8086:1234]".
  static std::string adapterName(const std::string& dev, uint32_t vendor, uint32_t device,
                                 const std::string& driver, const std::string& pciIds) {
    PciNames names = lookupPciIds(pciIds, vendor, device);
    if (!names.device.empty()) return lnx::adapterName(vendorShort(vendor), names.device);
    std::string text;
    if (readText(dev + "product_name", text) && !util::trim(text).empty()) return util::trim(text);
    char ids[32];
    std::snprintf(ids, sizeof ids, "[%04x:%04x]", vendor, device);
    std::string who = *vendorShort(vendor) ? vendorShort(vendor) : driver;
    return (who.empty() ? std::string("Graphics adapter") : who + " graphics") + " " + ids;
  }

  // 0 for an empty path, an unreadable file or text that is not a number, so a failed read shows
  // as nothing used.
  uint64_t readNumber(const std::string& path) {
    if (path.empty()) return 0;
    char buf[64];
    ssize_t n = readAt(AT_FDCWD, path.c_str(), buf, sizeof buf);
    uint64_t v = 0;
    if (n > 0 && parseU64Text(std::string_view(buf, size_t(n)), v)) return v;
    return 0;
  }

  // The luid for a client: its own PCI address, or the only card's when it names none.
  const std::string* luidOf(std::string_view pdev) const {
    for (const Card& c : cards_)
      if (c.adapter.luid == pdev) return &c.adapter.luid;
    if (pdev.empty() && cards_.size() == 1) return &cards_[0].adapter.luid;
    return nullptr;
  }

  void readClients(GpuReading& out) {
    // The descriptor is kept open, so it must be rewound; a failed seek skips the clients for this
    // reading.
    if (procFd_ < 0 || ::lseek(procFd_, 0, SEEK_SET) != 0) return;
    // Holds the keys counted in this reading only.
    seenClients_.clear();
    forEachEntry(procFd_, [&](const char* name) {
      uint32_t pid;
      if (!decimalName(name, pid)) return;
      int dir = openDirAt(procFd_, name);
      if (dir < 0) return;
      readProcessClients(pid, dir, out);
      ::close(dir);
    });
    // Entries not seen in this pass belong to ended processes and are dropped.
    for (auto it = pids_.begin(); it != pids_.end();)
      it = it->second.seenAt == pass_ ? std::next(it) : pids_.erase(it);
  }

  void readProcessClients(uint32_t pid, int dir, GpuReading& out) {
    char buf[4096];
    ssize_t n = readAt(dir, "stat", buf, sizeof buf);
    PidStat st;
    if (n <= 0 || !parsePidStat(std::string_view(buf, size_t(n)), st)) return;
    // Kernel threads are skipped without a look at their files.
    if (st.flags & kKernelThreadFlag) return;
    PidFds& p = pids_[pid];
    // A new entry (seenAt 0), or a pid now used by a process with another start time, starts over
    // with no known files.
    if (p.seenAt == 0 || p.startTicks != st.startTicks) p = PidFds{st.startTicks, 0, 0, {}};
    p.seenAt = pass_;
    // Files are listed on first sight and then every kFdRescanEvery passes; at pass 12 a new pid 7
    // gets scannedAt 12 - 7 % 5 = 10, so it is listed now and next at pass 15 instead of 17.
    if (p.scannedAt == 0 || pass_ - p.scannedAt >= kFdRescanEvery) {
      // Spread over the passes, so that processes found together are not all looked
      // through again in the same pass.
      p.scannedAt =
          p.scannedAt == 0 && pass_ > kFdRescanEvery ? pass_ - pid % kFdRescanEvery : pass_;
      findDrmFds(dir, p.drmFds);
    }
    bool stale = false;
    char name[40];
    for (int fd : p.drmFds) {
      std::snprintf(name, sizeof name, "fdinfo/%d", fd);
      // Between rescans only the fdinfo of files found as DRM is read.
      n = readAt(dir, name, buf, sizeof buf);
      DrmClient c;
      if (n <= 0 || !parseDrmFdinfo(std::string_view(buf, size_t(n)), c)) {
        stale = true;
        continue;
      }
      addClient(pid, c, out);
    }
    if (stale) p.scannedAt = 0;  // a file was closed or replaced: look again next time
  }

  // The open files of a process that are DRM devices; none when they can't be listed
  // (another user's process).
  void findDrmFds(int dir, std::vector<int>& fds) {
    fds.clear();
    int fdDir = openDirAt(dir, "fd");
    if (fdDir < 0) return;
    // A smaller buffer than the /proc walk.
    forEachEntry<8192>(fdDir, [&](const char* name) {
      uint32_t fd;
      if (!decimalName(name, fd)) return;
      // The device nodes of DRM live in /dev/dri (card0, renderD128).
      char target[64];
      // readlinkat adds no terminator and cuts a longer target at 64 bytes; only the first 9 bytes
      // are compared, which the cut keeps.
      ssize_t len = ::readlinkat(fdDir, name, target, sizeof target);
      if (len > 9 && std::string_view(target, 9) == "/dev/dri/") fds.push_back(int(fd));
    });
    ::close(fdDir);
  }

  void addClient(uint32_t pid, const DrmClient& c, GpuReading& out) {
    const std::string* luid = luidOf(c.pdev);
    if (!luid) return;
    // A client shared by several files or processes is counted once, for the first pid.
    std::string key = *luid + "#" + std::to_string(c.clientId);
    // A linear search; the list holds only this reading's clients.
    if (std::find(seenClients_.begin(), seenClients_.end(), key) != seenClients_.end()) return;
    seenClients_.push_back(key);
    for (int i = 0; i < c.engineCount; ++i) {
      GpuEngineReading e;
      e.pid = pid;
      e.luid = *luid;
      e.engType = std::string(c.engines[i].name);
      // The id joins luid, client id and engine name, so the same engine of the same client keeps
      // one id from reading to reading.
      e.id = key + "#" + e.engType;
      // busyNs is a running total rather than a share, so values from two readings must be
      // subtracted.
      e.cumulative = true;
      e.busyNs = c.engines[i].busyNs;
      e.capacity = c.engines[i].capacity;
      out.engines.push_back(std::move(e));
    }
    // Memory is listed only when the client reports some.
    if (c.dedicatedBytes || c.sharedBytes)
      out.processMemory.push_back(GpuProcessMemory{pid, *luid, c.dedicatedBytes, c.sharedBytes});
  }

  void readNvml(GpuReading& out) {
    const auto& devices = nvml_.devices();
    for (size_t i = 0; i < devices.size(); ++i) {
      uint64_t used = 0;
      if (nvml_.memoryUsed(i, used))
        out.adapterMemory.push_back(GpuAdapterMemory{devices[i].busId, used, 0});
      // uses_ is reused across devices and readings so that its storage is kept.
      nvml_.processes(i, uses_);
      for (const Nvml::ProcessUse& u : uses_) {
        if (u.memory)
          out.processMemory.push_back(GpuProcessMemory{u.pid, devices[i].busId, u.memory, 0});
        // A negative percent gives no engine reading; the process's memory is still listed above.
        if (u.percent < 0) continue;
        GpuEngineReading e;
        e.pid = u.pid;
        e.luid = devices[i].busId;
        e.engType = "graphics";
        // The id joins busId and pid, since NVML gives no client id.
        e.id = devices[i].busId + "#nvml#" + std::to_string(u.pid);
        e.percent = u.percent;
        out.engines.push_back(std::move(e));
      }
    }
  }

  std::string root_;
  std::vector<Card> cards_;
  Nvml nvml_;
  int procFd_ = -1;
  uint64_t pass_ = 0;
  std::unordered_map<uint32_t, PidFds> pids_;
  std::vector<std::string> seenClients_;
  std::vector<Nvml::ProcessUse> uses_;
};

}  // namespace

std::unique_ptr<Gpu> makeGpu(const std::string& root, const std::string& nvmlLibrary) {
  return std::make_unique<LinuxGpu>(root, nvmlLibrary);
}

}  // namespace os::lnx
