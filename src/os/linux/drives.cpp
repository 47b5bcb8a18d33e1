// Linux: drives from /proc/self/mountinfo, sizes from statvfs, serials from udev's
// by-uuid links or libblkid; the test file never has a name another user could reach.
#include "os/linux/drives.h"

#include <blkid/blkid.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>

#include "os/linux/fd.h"
#include "os/linux/file_read.h"
#include "os/linux/parse/drive_mounts.h"
#include "os/linux/parse/mountinfo.h"
#include "os/linux/parse/pid_files.h"
#include "os/linux/parse/udev_name.h"
#include "os/linux/sys_files.h"
#include "os/linux/system.h"
#include "os/system.h"
#include "util/strings.h"

namespace os::lnx {

namespace {

bool sameVolumeOf(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

std::string tempDir() {
  const char* t = std::getenv("TMPDIR");
  return t && t[0] == '/' ? std::string(t) : std::string("/tmp");
}

// The device node behind a mount, links resolved ("/dev/mapper/x" -> "/dev/dm-0").
std::string deviceNode(const MountEntry& m) {
  if (!util::startsWith(m.source, "/dev/")) return {};
  char* real = ::realpath(m.source.c_str(), nullptr);
  if (!real) return m.source;
  std::string out(real);
  std::free(real);
  return out;
}

// The name under /dev/disk/by-<kind> whose link points at the device node.
std::string udevName(const std::string& kind, const std::string& node) {
  std::string folder = "/dev/disk/by-" + kind;
  std::vector<std::string> names;
  if (node.empty() || !listFolder(folder, names)) return {};
  for (const auto& n : names) {
    std::string target = readLinkText(folder + "/" + n);
    if (!target.empty() && baseName(target) == baseName(node)) return decodeUdevName(n);
  }
  return {};
}

struct VolumeIds {
  std::string uuid, label;
};

// What libblkid finds on the device itself (needs the right to read it).
VolumeIds probe(const std::string& node) {
  VolumeIds ids;
  if (node.empty()) return ids;
  blkid_probe pr = blkid_new_probe_from_filename(node.c_str());
  if (!pr) return ids;
  blkid_probe_enable_superblocks(pr, 1);
  blkid_probe_set_superblocks_flags(pr, BLKID_SUBLKS_UUID | BLKID_SUBLKS_LABEL);
  if (blkid_do_safeprobe(pr) == 0) {
    const char* v = nullptr;
    if (blkid_probe_lookup_value(pr, "UUID", &v, nullptr) == 0 && v) ids.uuid = v;
    if (blkid_probe_lookup_value(pr, "LABEL", &v, nullptr) == 0 && v) ids.label = v;
  }
  blkid_free_probe(pr);
  return ids;
}

// The test file: unbuffered writes through one descriptor, reading through another opened
// on the same file by /proc/self/fd.
class LinuxTestFile final : public TestFile {
 public:
  LinuxTestFile(UniqueFd fd, bool direct, size_t align)
      : write_(std::move(fd)), direct_(direct), align_(align) {}

  size_t alignment() const override { return align_; }

  int64_t write(const char* data, size_t length) override {
    size_t done = 0;
    while (done < length) {
      ssize_t n = ::write(write_.get(), data + done, length - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += size_t(n);
    }
    return done ? int64_t(done) : -1;
  }

  void finishWriting() override {
    if (!write_.valid()) return;
    // Without O_DIRECT the written pages are dropped, so reading meets the drive.
    if (!direct_) ::fdatasync(write_.get());
    const std::string self = "/proc/self/fd/" + std::to_string(write_.get());
    const int flags = O_RDONLY | O_CLOEXEC;
    read_.reset(::open(self.c_str(), flags | (direct_ ? O_DIRECT : 0)));
    if (!read_.valid() && direct_) {
      ::fdatasync(write_.get());
      direct_ = false;
      read_.reset(::open(self.c_str(), flags));
    }
    if (read_.valid() && !direct_) ::posix_fadvise(read_.get(), 0, 0, POSIX_FADV_DONTNEED);
    write_.reset();
  }

  bool openForReading() override { return read_.valid(); }

  int64_t read(char* data, size_t length) override {
    for (;;) {
      ssize_t n = ::read(read_.get(), data, length);
      if (n < 0 && errno == EINTR) continue;
      return n;
    }
  }

 private:
  UniqueFd write_, read_;
  bool direct_;
  size_t align_;
};

// The alignment direct I/O needs on this file (STATX_DIOALIGN), 4096 when the system
// does not say.
size_t directAlignment(int fd) {
  struct statx sx {};
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_DIOALIGN, &sx) == 0 && (sx.stx_mask & STATX_DIOALIGN) &&
      sx.stx_dio_offset_align > 0)
    return std::max<size_t>(sx.stx_dio_mem_align, sx.stx_dio_offset_align);
  return 4096;
}

// A leftover named test file is removed only when it is a plain file of this user.
void removeOwnFile(int dir, const char* name) {
  struct stat st {};
  if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) ::unlinkat(dir, name, 0);
}

// Opens the test file in the folder: an unnamed O_TMPFILE, else (vfat, exfat) a new
// named file that is unlinked at once. direct tells whether O_DIRECT was taken.
UniqueFd openTestFile(int dir, bool& direct) {
  const int sync = O_WRONLY | O_DSYNC | O_CLOEXEC;
  for (int useDirect = 1; useDirect >= 0; --useDirect) {
    const int flags = sync | (useDirect ? O_DIRECT : 0);
    UniqueFd fd(::openat(dir, ".", flags | O_TMPFILE | O_EXCL, 0600));
    if (!fd.valid() && (errno == EOPNOTSUPP || errno == EISDIR || errno == ENOENT)) {
      // No unnamed files here: a name of our own, never an existing entry or a link.
      for (int attempt = 0; attempt < 2 && !fd.valid(); ++attempt) {
        fd.reset(::openat(dir, kTestFileName, flags | O_CREAT | O_EXCL | O_NOFOLLOW, 0600));
        if (!fd.valid() && errno == EEXIST) removeOwnFile(dir, kTestFileName);
        else break;
      }
      if (fd.valid()) ::unlinkat(dir, kTestFileName, 0);
    }
    if (fd.valid()) {
      direct = useDirect;
      return fd;
    }
    if (errno != EINVAL) break;  // EINVAL: no O_DIRECT on this file system
  }
  return UniqueFd();
}

class LinuxDrives final : public Drives {
 public:
  std::vector<DriveFacts> list() override {
    std::string text;
    if (!readText("/proc/self/mountinfo", text)) return {};
    std::vector<DriveFacts> out;
    for (const MountEntry& m : driveMounts(parseMountInfo(text))) {
      DriveFacts d;
      d.letter = d.root = m.mountPoint;
      d.fs = m.fsType;
      d.isSystem = m.mountPoint == "/";
      d.type = system_.driveType(m.mountPoint);
      struct statvfs vs {};
      if (::statvfs(m.mountPoint.c_str(), &vs) == 0) {
        d.total = uint64_t(vs.f_blocks) * vs.f_frsize;
        d.free = uint64_t(vs.f_bavail) * vs.f_frsize;
      }
      const VolumeIds ids = idsOf(m);
      d.serial = ids.uuid;
      d.label = ids.label;
      out.push_back(std::move(d));
    }
    // "/" first, as mounted; the caller keeps this order.
    return out;
  }

  std::unique_ptr<TestFile> createTestFile(const DriveFacts& drive) override {
    const std::string folder = testFolderFor(drive.root, tempDir(), sameVolumeOf);
    // The test measures this drive and no other: the folder must lie on it.
    if (folder.empty() || !sameVolumeOf(folder, drive.root)) return nullptr;
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) return nullptr;
    bool direct = false;
    UniqueFd fd = openTestFile(dir.get(), direct);
    if (!fd.valid()) return nullptr;
    const size_t align = direct ? directAlignment(fd.get()) : 4096;
    return std::make_unique<LinuxTestFile>(std::move(fd), direct, align);
  }

  void removeLeftovers() override {
    for (const DriveFacts& d : list()) {
      const std::string folder = testFolderFor(d.root, tempDir(), sameVolumeOf);
      UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (dir.valid()) removeOwnFile(dir.get(), kTestFileName);
    }
  }

 private:
  // The UUID and label of a mount's file system, read once per mount.
  VolumeIds idsOf(const MountEntry& m) {
    const std::string key = util::format("%d %u:%u", m.id, m.major, m.minor);
    {
      std::lock_guard lock(mu_);
      auto it = ids_.find(key);
      if (it != ids_.end()) return it->second;
    }
    const std::string node = deviceNode(m);
    VolumeIds ids{udevName("uuid", node), system_.volumeLabel(m.mountPoint)};
    if (ids.uuid.empty() || ids.label.empty()) {
      VolumeIds probed = probe(node);
      if (ids.uuid.empty()) ids.uuid = probed.uuid;
      if (ids.label.empty()) ids.label = probed.label;
    }
    std::lock_guard lock(mu_);
    ids_[key] = ids;
    return ids;
  }

  LinuxSystem system_;
  std::mutex mu_;
  std::map<std::string, VolumeIds> ids_;
};

}  // namespace

std::string testFolderFor(const std::string& mountPoint, const std::string& temp,
                          bool (*sameVolume)(const std::string&, const std::string&)) {
  if (mountPoint != "/") return mountPoint;
  return sameVolume(temp, "/") ? temp : std::string("/var/tmp");
}

std::unique_ptr<Drives> makeDrives() { return std::make_unique<LinuxDrives>(); }

}  // namespace os::lnx
