#include "os/linux/private_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "util/strings.h"

namespace os::lnx {

UniqueFd openPrivateFolder(const std::string& dir) {
  if (dir.empty() || dir[0] != '/') return {};
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
  // O_NOFOLLOW: a symbolic link planted in the folder's place is refused, not followed.
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return {};
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  // Someone else's folder, or one others may write in, could hold their socket or
  // read our address: refuse it rather than trust anything inside.
  if (st.st_uid != ::geteuid() || (st.st_mode & 022) != 0) return {};
  if ((st.st_mode & 077) != 0 && ::fchmod(fd.get(), 0700) != 0) return {};
  return fd;
}

bool writePrivateFile(int dirFd, const std::string& name, const std::string& text) {
  if (dirFd < 0 || name.empty() || name.find('/') != std::string::npos) return false;
  // A name of its own for each writer, so that two tasks writing the same file never
  // write into one temporary file.
  static std::atomic<unsigned> serial{0};
  const std::string temp =
      util::format(".%s.%d.%u.tmp", name.c_str(), int(::getpid()), serial.fetch_add(1));
  UniqueFd fd(
      ::openat(dirFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.valid()) return false;
  bool ok =
      ::write(fd.get(), text.data(), text.size()) == ssize_t(text.size()) && ::fsync(fd.get()) == 0;
  fd.reset();
  if (!ok || ::renameat(dirFd, temp.c_str(), dirFd, name.c_str()) != 0) {
    ::unlinkat(dirFd, temp.c_str(), 0);
    return false;
  }
  return true;
}

}  // namespace os::lnx
