#pragma once
// Small, allocation-free reads of kernel files: one read() per file into the caller's
// buffer, as the per-tick scans need.
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace os::linuxfs {

// Opens name relative to dirfd, reads once into buf, closes. The byte count, or -1 with
// errno set (ENOENT for a process that is gone, EACCES for one we may not read).
ssize_t readAt(int dirfd, const char* name, char* buf, size_t cap);

// Reads an open file again from its start with one pread.
ssize_t rereadFd(int fd, char* buf, size_t cap);

// A whole (small) text file; false when it can't be read or is larger than max.
bool readText(const std::string& path, std::string& out, size_t max = 1u << 22);

// The target of a symbolic link relative to dirfd; empty when it can't be read.
std::string readLinkAt(int dirfd, const char* name);

// Opens a folder for openat; -1 when it can't be opened.
int openDir(const std::string& path);
int openDirAt(int dirfd, const char* name);

// True when dirfd/name exists (a symbolic link counts even when it points nowhere).
bool existsAt(int dirfd, const char* name);

// The names in a folder, "." and ".." left out; empty when it can't be read.
std::vector<std::string> listDir(const std::string& path);

}  // namespace os::linuxfs
