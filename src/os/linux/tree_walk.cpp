#include "os/linux/tree_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace os::lnx {

namespace {

struct Frame {
  DIR* dir = nullptr;
  std::string name;  // in its parent
};

DIR* openListing(int fd) {
  DIR* d = ::fdopendir(fd);
  if (!d) ::close(fd);
  return d;
}

}  // namespace

bool walkTree(int rootFd, const TreeVisitor& visit) {
  struct stat rootSt {};
  if (::fstat(rootFd, &rootSt) != 0) return false;
  const int first = ::fcntl(rootFd, F_DUPFD_CLOEXEC, 0);
  if (first < 0) return false;
  // A duplicate shares its offset with rootFd: list from the start.
  DIR* rootDir = openListing(::openat(first, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ::close(first);
  if (!rootDir) return false;

  bool complete = true;
  std::vector<Frame> stack;
  stack.push_back({rootDir, ""});
  while (!stack.empty()) {
    Frame& top = stack.back();
    const int fd = ::dirfd(top.dir);
    errno = 0;
    const dirent* e = ::readdir(top.dir);
    if (!e) {
      Frame done = std::move(stack.back());
      stack.pop_back();
      ::closedir(done.dir);
      if (!stack.empty() && visit.afterFolder) visit.afterFolder(::dirfd(stack.back().dir), done.name.c_str());
      continue;
    }
    const char* name = e->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    struct stat st {};
    if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // vanished
    const bool folder = S_ISDIR(st.st_mode) && st.st_dev == rootSt.st_dev;
    if (!folder) {
      if (visit.entry) visit.entry(fd, name, st);
      continue;
    }
    const int depth = int(stack.size());
    if (visit.enter && !visit.enter(fd, name, st, depth)) continue;
    if (depth >= kMaxWalkDepth) {
      complete = false;
      continue;
    }
    const int child = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child < 0) continue;
    struct stat opened {};
    // Replaced between the look and the open: not the folder we decided to enter.
    if (::fstat(child, &opened) != 0 || opened.st_ino != st.st_ino || opened.st_dev != st.st_dev) {
      ::close(child);
      continue;
    }
    DIR* d = openListing(child);
    if (!d) continue;
    stack.push_back({d, name});
  }
  return complete;
}

}  // namespace os::lnx
