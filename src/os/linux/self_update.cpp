// Linux: replacing the program's own file. The new program is linked into place with
// rename, which replaces the name in one step, so the path never lacks a program.
#include "os/linux/self_update.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "os/basics.h"
#include "os/linux/programs.h"

namespace os::lnx {

namespace {

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

void syncFolder(const std::string& path) {
  int dir = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  ::fsync(dir);
  ::close(dir);
}

// Owned by this user and writable by this user.
bool ownAndWritable(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  return st.st_uid == ::geteuid() && ::access(path.c_str(), W_OK) == 0;
}

class Writer final : public ProgramFileWriter {
 public:
  explicit Writer(int fd) : fd_(fd) {}
  ~Writer() override {
    if (fd_ >= 0) ::close(fd_);
  }
  bool write(const char* data, size_t n) override {
    while (n > 0 && fd_ >= 0) {
      const ssize_t w = ::write(fd_, data, n);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      data += w;
      n -= static_cast<size_t>(w);
    }
    return fd_ >= 0;
  }
  bool finish() override {
    if (fd_ < 0) return false;
    const bool synced = ::fsync(fd_) == 0;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    return synced && closed;
  }

 private:
  int fd_;
};

class LinuxSelfUpdate final : public SelfUpdate {
 public:
  bool mayReplace(const std::string& exe) override {
    if (exe.empty() || exe.front() != '/' || inPackagedFolder(exe)) return false;
    return ownAndWritable(exe) && ownAndWritable(folderOf(exe));
  }

  std::unique_ptr<ProgramFileWriter> create(const std::string& path) override {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return nullptr;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0755);
    if (fd < 0) return nullptr;
    // The mode asked for passes through the umask; a program must be executable.
    ::fchmod(fd, 0755);
    return std::make_unique<Writer>(fd);
  }

  bool swapIn(const std::string& exe, const std::string& newFile,
              const std::string& oldFile) override {
    ::unlink(oldFile.c_str());
    if (::link(exe.c_str(), oldFile.c_str()) == 0) {
      // The old program keeps a second name; the rename then replaces the first in one step.
      if (::rename(newFile.c_str(), exe.c_str()) == 0) {
        syncFolder(exe);
        return true;
      }
      ::unlink(oldFile.c_str());
      ::unlink(newFile.c_str());
      return false;
    }
    // No hard links here (vfat and the like): move the old program aside, then the new one
    // in, and the old one back if that fails.
    if (::rename(exe.c_str(), oldFile.c_str()) != 0) {
      ::unlink(newFile.c_str());
      return false;
    }
    if (::rename(newFile.c_str(), exe.c_str()) == 0) {
      syncFolder(exe);
      return true;
    }
    ::rename(oldFile.c_str(), exe.c_str());
    ::unlink(newFile.c_str());
    syncFolder(exe);
    return false;
  }

  void remove(const std::string& path) override { ::unlink(path.c_str()); }

  bool startCopy(const std::string& exe, const std::vector<std::string>& args) override {
    return startDetachedProgram(exe, args).empty();
  }
};

}  // namespace

bool inPackagedFolder(const std::string& path) {
  for (const char* root : {"/usr", "/opt", "/snap", "/var"}) {
    const std::string r = root;
    if (path == r || path.compare(0, r.size() + 1, r + "/") == 0) return true;
  }
  return false;
}

std::unique_ptr<SelfUpdate> makeSelfUpdate() { return std::make_unique<LinuxSelfUpdate>(); }

}  // namespace os::lnx

#if defined(__aarch64__)
const char* os::releaseKey() { return "linux-aarch64"; }
#else
const char* os::releaseKey() { return "linux-x86_64"; }
#endif
const char* os::programFileName() { return "quorvane"; }
