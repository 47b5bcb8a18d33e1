#pragma once
// Small, allocation-free reads of kernel files: one read() per file into the caller's
// buffer, as the per-tick scans need; and the folder walks around them.
#include <dirent.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace os::lnx {

// Opens name relative to dirfd, reads once into buf, closes. The byte count, or -1 with
// errno set (ENOENT for a process that is gone, EACCES for one we may not read).
ssize_t readAt(int dirfd, const char* name, char* buf, size_t cap);

// Reads an open file again from its start with one pread.
ssize_t rereadFd(int fd, char* buf, size_t cap);

// A whole (small) text file; false when it can't be read or is larger than max.
bool readText(const std::string& path, std::string& out, size_t max = 1u << 22);
// The first max bytes of a file (the rest is dropped); false when it can't be read.
bool readHead(const std::string& path, std::string& out, size_t max);

// The target of a symbolic link relative to dirfd; empty when it can't be read.
std::string readLinkAt(int dirfd, const char* name);

// Opens a folder for openat; -1 when it can't be opened.
int openDir(const std::string& path);
int openDirAt(int dirfd, const char* name);

// True when dirfd/name exists (a symbolic link counts even when it points nowhere).
bool existsAt(int dirfd, const char* name);

// The names in a folder, "." and ".." left out; false when it can't be listed.
bool listFolder(const std::string& path, std::vector<std::string>& names);
// The same names; empty when the folder can't be listed.
std::vector<std::string> listDir(const std::string& path);

// Calls visit(name) for each entry of an open folder from its current position (callers
// rewind with lseek to walk it again), "." and ".." included; false when the folder could
// not be read to its end. Without a name list, so a walk of /proc allocates nothing.
template <size_t BufferBytes = 16384, class Visit>
bool forEachEntry(int dirfd, Visit&& visit) {
  alignas(8) char dents[BufferBytes];
  while (true) {
    ssize_t n = ::getdents64(dirfd, dents, sizeof dents);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    for (ssize_t off = 0; off < n;) {
      auto* d = reinterpret_cast<dirent64*>(dents + off);
      off += d->d_reclen;
      visit(static_cast<const char*>(d->d_name));
    }
  }
}

// A name that is a decimal number of at most 32 bits: a process id in /proc, a file
// descriptor in /proc/PID/fd.
bool decimalName(const char* name, uint32_t& value);

// root with a trailing '/', so that "proc/stat" can be appended.
std::string withSlash(std::string root);

// The absolute path with every link resolved; empty when it does not resolve.
std::string realPath(const std::string& path);

}  // namespace os::lnx
