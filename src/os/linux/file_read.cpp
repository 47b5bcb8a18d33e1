/*
 * Helpers for reading files, links and folders, mostly under /proc and /sys: each call opens,
 * reads and closes in one go, retrying reads interrupted by EINTR. readUpTo backs both bounded
 * whole-file reads (readText) and truncating ones (readHead).
 */
#include "os/linux/file_read.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace os::lnx {

// Does a single read, so at most cap bytes; errno from the read survives the close.
ssize_t readAt(int dirfd, const char* name, char* buf, size_t cap) {
  int fd = ::openat(dirfd, name, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  ssize_t n;
  do n = ::read(fd, buf, cap);
  while (n < 0 && errno == EINTR);
  int saved = errno;
  ::close(fd);
  errno = saved;
  return n;
}

// pread at offset 0 rereads a kept-open file from its start without seeking.
ssize_t rereadFd(int fd, char* buf, size_t cap) {
  ssize_t n;
  do n = ::pread(fd, buf, cap, 0);
  while (n < 0 && errno == EINTR);
  return n;
}

namespace {

// Reads up to max bytes; longer tells whether the file goes on beyond them. /proc and
// /sys files report size 0, so this reads until the end instead of trusting it.
bool readUpTo(const std::string& path, std::string& out, size_t max, bool& longer) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  out.clear();
  longer = false;
  char chunk[8192];
  bool ok = true;
  while (true) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    // With max 10, 8 bytes held and a 5-byte chunk, 2 bytes are appended and longer is set.
    if (out.size() + size_t(n) > max) {
      out.append(chunk, max - out.size());
      longer = true;
      break;
    }
    out.append(chunk, size_t(n));
  }
  ::close(fd);
  return ok;
}

}  // namespace

// Fails also when the file exceeds max; readHead keeps the truncated start instead.
bool readText(const std::string& path, std::string& out, size_t max) {
  bool longer = false;
  return readUpTo(path, out, max, longer) && !longer;
}

bool readHead(const std::string& path, std::string& out, size_t max) {
  bool longer = false;
  return readUpTo(path, out, max, longer);
}

std::string readLinkAt(int dirfd, const char* name) {
  char buf[4096];
  ssize_t n = ::readlinkat(dirfd, name, buf, sizeof buf);
  // A result filling the whole buffer may be cut short, so it counts as failure.
  if (n <= 0 || size_t(n) >= sizeof buf) return {};
  return std::string(buf, size_t(n));
}

int openDir(const std::string& path) {
  return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int openDirAt(int dirfd, const char* name) {
  return ::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

bool existsAt(int dirfd, const char* name) {
  struct stat st;
  return ::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool listFolder(const std::string& path, std::vector<std::string>& names) {
  DIR* d = ::opendir(path.c_str());
  if (!d) return false;
  names.clear();
  // readdir gives no set order; callers needing one sort.
  while (dirent* e = ::readdir(d)) {
    std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    names.emplace_back(n);
  }
  ::closedir(d);
  return true;
}

std::vector<std::string> listDir(const std::string& path) {
  std::vector<std::string> out;
  listFolder(path, out);
  return out;
}

bool decimalName(const char* s, uint32_t& value) {
  uint64_t v = 0;
  if (!*s) return false;
  for (; *s; ++s) {
    if (*s < '0' || *s > '9') return false;
    v = v * 10 + uint64_t(*s - '0');
    // Checked after each digit, so "4294967296" fails; signs and empty names are rejected.
    if (v > UINT32_MAX) return false;
  }
  value = uint32_t(v);
  return true;
}

std::string withSlash(std::string root) {
  // An empty root becomes "/".
  if (root.empty() || root.back() != '/') root.push_back('/');
  return root;
}

std::string realPath(const std::string& path) {
  char buf[PATH_MAX];
  // Empty when the path cannot be resolved, for example when it does not exist.
  return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

}  // namespace os::lnx
