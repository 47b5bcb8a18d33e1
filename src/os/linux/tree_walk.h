#pragma once
// A walk below an open folder through descriptors only: each subfolder is opened through
// its parent with O_NOFOLLOW, so no link is followed and no path is resolved again, and a
// subfolder on another file system is never entered. It keeps its own stack (no
// recursion) and only a few folders open, so it reaches any depth.
#include <sys/stat.h>

#include <functional>

namespace os::lnx {

struct TreeVisitor {
  // Whether to enter a subfolder (st: its lstat). Left out: the walk neither enters it
  // nor reports it to afterFolder.
  std::function<bool(int parentFd, const char* name, const struct stat& st, int depth)> enter;
  // Every entry that is not a folder entered (files, links, pipes, other-volume folders).
  std::function<void(int parentFd, const char* name, const struct stat& st)> entry;
  // A folder whose contents were all visited, named through its parent.
  std::function<void(int parentFd, const char* name)> afterFolder;
};

// Walks below rootFd (which stays open and owned by the caller). False when rootFd could
// not be listed, or a folder was moved away during the walk so that the rest above it
// could not be reached.
bool walkTree(int rootFd, const TreeVisitor& visit);

}  // namespace os::lnx
