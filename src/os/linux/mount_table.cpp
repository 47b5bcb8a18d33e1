/*
 * Hands out the table as a shared pointer to a const list, so a caller's copy stays whole when a
 * later call replaces mounts_. mu_ guards every field, and the first call fixes for good whether
 * an open kernel file or plain text is read.
 */
#include "os/linux/mount_table.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>

#include "os/linux/file_read.h"

namespace os::lnx {

namespace {

// Only a procfs file carries the change mark, so a fixture on an ordinary filesystem fails here
// and is read as text instead.
bool onProc(int fd) {
  struct statfs fs {};
  return ::fstatfs(fd, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

// The kernel marks the open file with POLLPRI once per change of its mount namespace;
// asking clears the mark, so the file is read after it.
bool changedSinceLastAsked(int fd) {
  pollfd p{fd, POLLPRI, 0};
  for (;;) {
    const int n = ::poll(&p, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    return n != 0 && (p.revents & (POLLPRI | POLLERR | POLLNVAL)) != 0;
  }
}

}  // namespace

const std::vector<MountEntry>& entriesOf(const Mounts& held) {
  static const std::vector<MountEntry> none;
  return held ? *held : none;
}

MountTable::MountTable(std::string path) : path_(std::move(path)) {}

bool MountTable::readKernelFile(std::string& text) {
  // The descriptor stays open between calls, so each read starts by rewinding to offset 0.
  if (::lseek(kernelFile_.get(), 0, SEEK_SET) != 0) return false;
  text.clear();
  char buf[16384];
  for (;;) {
    const ssize_t n = ::read(kernelFile_.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    text.append(buf, size_t(n));
  }
}

Mounts MountTable::current() {
  std::lock_guard lock(mu_);
  // The open is tried only once; if it fails, every later call reads path_ as plain text.
  if (!tried_) {
    tried_ = true;
    UniqueFd fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.valid() && onProc(fd.get())) kernelFile_ = std::move(fd);
  }
  std::string text;
  if (kernelFile_.valid()) {
    if (mounts_ && !changedSinceLastAsked(kernelFile_.get())) return mounts_;
    // A failed read drops the held list, so the next call rereads without waiting for a change
    // mark.
    if (!readKernelFile(text)) return mounts_ = nullptr;
  } else {
    if (!readText(path_, text)) return mounts_ = nullptr;
    if (mounts_ && text == text_) return mounts_;
  }
  mounts_ = std::make_shared<const std::vector<MountEntry>>(parseMountInfo(text));
  text_ = std::move(text);
  return mounts_;
}

}  // namespace os::lnx
