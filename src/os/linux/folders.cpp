// Linux: folders listed with getdents64 on a descriptor opened through the parent's
// descriptor, sizes from statx (allocated blocks, as du counts them), only where the
// listing's type says it is a file. A walk stays on the file system it started on and
// counts a file with several hard links once.
#include "os/folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <mutex>
#include <unordered_set>

#include "os/linux/factory.h"
#include "os/linux/fd.h"
#include "os/linux/parse/dirents.h"

namespace os::lnx {

namespace {

constexpr size_t kListingBuffer = 64 * 1024;

struct WalkShared {
  dev_t dev = 0;  // the walk's file system
  std::mutex linksMu;
  std::unordered_set<uint64_t> linkedInodes;  // files with more than one link, seen once

  bool firstSight(uint64_t ino) {
    std::lock_guard lock(linksMu);
    return linkedInodes.insert(ino).second;
  }
};

class LinuxFolder final : public OpenFolder {
 public:
  LinuxFolder(std::shared_ptr<WalkShared> walk, UniqueFd fd, ino_t ino)
      : walk_(std::move(walk)), fd_(std::move(fd)), ino_(ino) {}

  bool list(FolderEntries& out) override {
    out.clear();
    if (!fd_.valid()) return false;
    if (out.scratch.size() < kListingBuffer) out.scratch.resize(kListingBuffer);
    for (;;) {
      const long got = ::syscall(SYS_getdents64, fd_.get(), out.scratch.data(), out.scratch.size());
      if (got < 0) return false;
      if (got == 0) return true;
      const char* p = out.scratch.data();
      size_t left = size_t(got);
      Dirent d;
      while (nextDirent(p, left, d)) take(d, out);
    }
  }

  ChildOpen openChild(std::string_view name, std::unique_ptr<OpenFolder>& child) override {
    if (!fd_.valid()) return ChildOpen::leftOut;
    const std::string nm(name);
    UniqueFd fd(::openat(fd_.get(), nm.c_str(),
                         O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid()) {
      // Gone, or replaced by a link or a file since the listing: nothing to show.
      if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) return ChildOpen::leftOut;
      return ChildOpen::denied;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return ChildOpen::denied;
    if (st.st_dev != walk_->dev) return ChildOpen::leftOut;  // a mount point
    child = std::make_unique<LinuxFolder>(walk_, std::move(fd), st.st_ino);
    return ChildOpen::opened;
  }

  void suspend() override { fd_.reset(); }

  bool resume(OpenFolder& child) override {
    if (fd_.valid()) return true;
    auto& c = static_cast<LinuxFolder&>(child);
    if (!c.fd_.valid()) return false;
    UniqueFd fd(::openat(c.fd_.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0) return false;
    if (st.st_dev != walk_->dev || st.st_ino != ino_) return false;
    fd_ = std::move(fd);
    // The listing is done; only children are opened from here on.
    return true;
  }

 private:
  void take(const Dirent& d, FolderEntries& out) {
    if (d.type == DirentType::folder) {
      out.addFolder(d.name);
      return;
    }
    if (d.type != DirentType::file && d.type != DirentType::unknown) return;
    // A name from getdents64 is zero-terminated in the buffer.
    unsigned mask = STATX_BLOCKS | STATX_NLINK | STATX_INO;
    if (d.type == DirentType::unknown) mask |= STATX_TYPE;
    struct statx sx {};
    if (::statx(fd_.get(), d.name.data(), AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC | AT_NO_AUTOMOUNT,
                mask, &sx) != 0)
      return;
    if (d.type == DirentType::unknown) {
      if (S_ISDIR(sx.stx_mode)) {
        out.addFolder(d.name);
        return;
      }
      if (!S_ISREG(sx.stx_mode)) return;
    }
    if (sx.stx_nlink > 1 && !walk_->firstSight(sx.stx_ino)) return;
    out.addFile(d.name, int64_t(sx.stx_blocks) * 512);
  }

  std::shared_ptr<WalkShared> walk_;
  UniqueFd fd_;
  ino_t ino_;
};

class LinuxFolders final : public Folders {
 public:
  std::unique_ptr<OpenFolder> openWalk(const std::string& path) override {
    if (path.empty() || path.find('\0') != std::string::npos) return nullptr;
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0) return nullptr;
    auto walk = std::make_shared<WalkShared>();
    walk->dev = st.st_dev;
    return std::make_unique<LinuxFolder>(std::move(walk), std::move(fd), st.st_ino);
  }

  bool exists(const std::string& path) override {
    if (path.empty() || path.find('\0') != std::string::npos) return false;
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
  }

  char separator() const override { return '/'; }
  bool ignoresCase() const override { return false; }
};

}  // namespace

std::unique_ptr<Folders> makeFolders() { return std::make_unique<LinuxFolders>(); }

}  // namespace os::lnx
