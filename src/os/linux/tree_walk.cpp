#include "os/linux/tree_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace os::lnx {

namespace {

// Folders kept open at once; the ones nearer the top give their descriptor back and are
// reopened through "..", so a chain of any depth needs no more descriptors than this.
constexpr size_t kOpenFolders = 32;

bool isDots(const char* name) {
  return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

struct Frame {
  DIR* dir = nullptr;  // still being listed by the system
  int fd = -1;         // the folder's descriptor (dir's own while dir is set); -1 while put aside
  std::string name;    // in its parent
  dev_t dev = 0;
  ino_t ino = 0;
  std::vector<std::string> rest;  // the names not yet visited, read ahead when put aside
  size_t next = 0;

  // The next name to visit, null at the end.
  const char* nextName() {
    if (dir) {
      while (const dirent* e = ::readdir(dir))
        if (!isDots(e->d_name)) return e->d_name;
      return nullptr;
    }
    return next < rest.size() ? rest[next++].c_str() : nullptr;
  }

  // Gives the descriptor back, keeping the names still to visit.
  void putAside() {
    if (dir) {
      while (const dirent* e = ::readdir(dir))
        if (!isDots(e->d_name)) rest.emplace_back(e->d_name);
      ::closedir(dir);
      dir = nullptr;
    } else if (fd >= 0) {
      ::close(fd);
    }
    fd = -1;
  }

  // Opens the folder again as the parent of child; false when it is no longer that.
  bool reopenAbove(int childFd) {
    const int up = ::openat(childFd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (up < 0) return false;
    struct stat st {};
    if (::fstat(up, &st) != 0 || st.st_dev != dev || st.st_ino != ino) {
      ::close(up);
      return false;
    }
    fd = up;
    return true;
  }

  void close() {
    if (dir) ::closedir(dir);
    else if (fd >= 0) ::close(fd);
    dir = nullptr;
    fd = -1;
  }
};

// The walk's own stack of folders; closes what is still open however the walk ends.
struct Stack {
  std::vector<Frame> frames;
  size_t lowestOpen = 0;

  ~Stack() {
    for (Frame& f : frames) f.close();
  }

  bool push(int fd, std::string name, const struct stat& st) {
    DIR* d = ::fdopendir(fd);
    if (!d) {
      ::close(fd);
      return false;
    }
    if (frames.size() - lowestOpen >= kOpenFolders) frames[lowestOpen++].putAside();
    Frame& f = frames.emplace_back();
    f.dir = d;
    f.fd = ::dirfd(d);
    f.name = std::move(name);
    f.dev = st.st_dev;
    f.ino = st.st_ino;
    return true;
  }
};

}  // namespace

bool walkTree(int rootFd, const TreeVisitor& visit) {
  struct stat rootSt {};
  if (::fstat(rootFd, &rootSt) != 0) return false;
  const int first = ::fcntl(rootFd, F_DUPFD_CLOEXEC, 0);
  if (first < 0) return false;
  // A duplicate shares its offset with rootFd: list from the start.
  const int again = ::openat(first, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ::close(first);
  if (again < 0) return false;

  Stack stack;
  if (!stack.push(again, "", rootSt)) return false;
  while (!stack.frames.empty()) {
    Frame& top = stack.frames.back();
    const int fd = top.fd;
    const char* name = top.nextName();
    if (!name) {
      Frame done = std::move(top);
      stack.frames.pop_back();
      if (stack.frames.empty()) {
        done.close();
        break;
      }
      Frame& parent = stack.frames.back();
      if (parent.fd < 0) {
        // Moved away meanwhile: what is left above can no longer be reached from here.
        if (!parent.reopenAbove(done.fd)) {
          done.close();
          return false;
        }
        stack.lowestOpen = stack.frames.size() - 1;
      }
      done.close();
      if (visit.afterFolder) visit.afterFolder(parent.fd, done.name.c_str());
      continue;
    }
    struct stat st {};
    if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // vanished
    const bool folder = S_ISDIR(st.st_mode) && st.st_dev == rootSt.st_dev;
    if (!folder) {
      if (visit.entry) visit.entry(fd, name, st);
      continue;
    }
    const int depth = int(stack.frames.size());
    if (visit.enter && !visit.enter(fd, name, st, depth)) continue;
    const int child = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child < 0) continue;
    struct stat opened {};
    // Replaced between the look and the open: not the folder we decided to enter.
    if (::fstat(child, &opened) != 0 || opened.st_ino != st.st_ino || opened.st_dev != st.st_dev) {
      ::close(child);
      continue;
    }
    stack.push(child, name, opened);
  }
  return true;
}

}  // namespace os::lnx
