// Linux: the small system queries, each read from /proc, /sys or /dev under root_.
#include "os/linux/system.h"

#include <unistd.h>

#include "os/linux/factory.h"
#include "os/linux/file_read.h"
#include "os/linux/parse/cpu_facts.h"
#include "os/linux/parse/drive_type.h"
#include "os/linux/parse/mountinfo.h"
#include "os/linux/parse/pid_files.h"
#include "os/linux/parse/power_supply.h"
#include "os/linux/parse/proc_link.h"
#include "os/linux/parse/udev_name.h"
#include "os/linux/sys_files.h"
#include "util/strings.h"

namespace os::lnx {

namespace {

bool usableName(const std::string& n) { return !n.empty() && n != "." && n != ".."; }

// The kernel's name of the block device behind a mount ("sda1", "dm-0"), empty when none.
// linkParent, when given, gets the folder above the device in its /sys link ("sda"), where
// a partition's disk usually is.
std::string deviceName(const std::string& root, const MountEntry& m,
                       std::string* linkParent = nullptr) {
  // /sys/dev/block/8:1 -> ../../devices/.../block/sda/sda1
  std::string link =
      readLinkText(underRoot(root, util::format("sys/dev/block/%u:%u", m.major, m.minor)));
  if (!link.empty()) {
    std::string n(baseName(link));
    if (linkParent) {
      const size_t slash = link.rfind('/');
      *linkParent =
          slash == std::string::npos ? std::string() : std::string(baseName(link.substr(0, slash)));
    }
    return usableName(n) ? n : std::string();
  }
  // btrfs and others report an anonymous device number; their source names the device,
  // often through udev's links (/dev/mapper/x -> ../dm-0).
  if (!util::startsWith(m.source, "/dev/")) return {};
  std::string path = m.source;
  for (int hops = 0; hops < 8; ++hops) {
    std::string target = readLinkText(underRoot(root, path));
    if (target.empty()) break;
    if (target[0] == '/') {
      path = target;
    } else {
      path = path.substr(0, path.rfind('/') + 1) + target;
    }
  }
  std::string n(baseName(path));
  return usableName(n) ? n : std::string();
}

// The whole disk a device belongs to: itself, or the /sys/block entry holding it as a
// partition ("sda1" -> "sda"). likelyDisk is tried first, so that a stick's partition
// costs one lookup rather than a walk of every disk.
std::string diskOf(const std::string& root, const std::string& device,
                   const std::string& likelyDisk = {}) {
  if (device.empty()) return {};
  if (pathExists(underRoot(root, "sys/block/" + device))) return device;
  if (usableName(likelyDisk) &&
      pathExists(underRoot(root, "sys/block/" + likelyDisk + "/" + device)))
    return likelyDisk;
  std::vector<std::string> disks;
  if (!listFolder(underRoot(root, "sys/block"), disks)) return {};
  for (const auto& d : disks)
    if (d == device) return d;
  for (const auto& d : disks)
    if (pathExists(underRoot(root, "sys/block/" + d + "/" + device))) return d;
  return {};
}

}  // namespace

LinuxSystem::LinuxSystem(std::string root)
    : root_(std::move(root)), mounts_(underRoot(root_, "proc/self/mountinfo")) {}

bool LinuxSystem::isAdmin() { return ::geteuid() == 0; }

std::string LinuxSystem::exePath() {
  std::string link = readLinkText("/proc/self/exe");
  return link.empty() ? std::string() : exeLinkPath(link);
}

int LinuxSystem::driveType(const std::string& root) {
  if (root.empty()) return DriveUnknown;
  const Mounts mounts = mounts_.current();
  if (!mounts) return DriveUnknown;
  const MountEntry* m = findMountAt(*mounts, root);
  if (!m) return DriveNoRoot;
  std::string linkParent;
  const std::string device = deviceName(root_, *m, &linkParent);
  std::string disk = diskOf(root_, device, linkParent);
  bool removable =
      !disk.empty() && readAttribute(underRoot(root_, "sys/block/" + disk + "/removable")) == "1";
  return driveTypeOf(*m, disk, removable);
}

std::string LinuxSystem::volumeLabel(const std::string& root) {
  if (root.empty()) return {};
  const Mounts mounts = mounts_.current();
  if (!mounts) return {};
  const MountEntry* m = findMountAt(*mounts, root);
  if (!m) return {};
  std::string device = deviceName(root_, *m);
  if (device.empty()) return {};
  std::string folder = underRoot(root_, "dev/disk/by-label");
  std::vector<std::string> labels;
  if (!listFolder(folder, labels)) return {};
  for (const auto& l : labels) {
    // udev's links point at the kernel name: by-label/DATA -> ../../sdb1
    std::string target = readLinkText(folder + "/" + l);
    if (!target.empty() && baseName(target) == device) return decodeUdevName(l);
  }
  return {};
}

PowerStatus LinuxSystem::powerStatus() { return readPowerStatus(root_); }

uint32_t LinuxSystem::ownPid() { return uint32_t(::getpid()); }

std::unique_ptr<System> makeSystem() { return std::make_unique<LinuxSystem>(); }

PowerStatus readPowerStatus(const std::string& root) {
  std::string folder = underRoot(root, "sys/class/power_supply");
  std::vector<std::string> names;
  if (!listFolder(folder, names)) return PowerStatus{};
  std::vector<PowerSupply> supplies;
  for (const auto& n : names) {
    if (n.empty() || n[0] == '.') continue;
    std::string dir = folder + "/" + n + "/";
    auto number = [&](const char* file) {
      auto v = parseSysfsNumber(readAttribute(dir + file));
      return v && *v >= 0 ? *v : -1;
    };
    PowerSupply p;
    p.type = readAttribute(dir + "type");
    if (p.type.empty()) continue;
    if (p.type == "Battery") {
      p.scope = readAttribute(dir + "scope");
      p.status = readAttribute(dir + "status");
      p.present = number("present");
      p.capacity = number("capacity");
      p.energyNow = number("energy_now");
      p.energyFull = number("energy_full");
      if (p.energyFull < 0) {  // batteries that count charge instead of energy
        p.energyNow = number("charge_now");
        p.energyFull = number("charge_full");
      }
    } else {
      p.online = number("online");
    }
    supplies.push_back(std::move(p));
  }
  return powerStatusOf(supplies);
}

}  // namespace os::lnx
