// Linux: secure random bytes, the data folders, durable file writes and the texts.
#include "os/basics.h"

#include "os/linux/instance.h"
#include "os/linux/open_files_limit.h"
#include "os/linux/xdg.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace os {

bool secureRandom(void* buf, size_t n) {
  auto* p = static_cast<unsigned char*>(buf);
  while (n > 0) {
    ssize_t got = getrandom(p, n, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += got;
    n -= size_t(got);
  }
  return true;
}

// The XDG base folders; under /tmp only when no home is known at all.
std::string roamingDataBase() {
  std::string d = lnx::xdgDirs().configHome;
  return d.empty() ? "/tmp/.config" : d;
}

std::string localDataBase() {
  std::string d = lnx::xdgDirs().dataHome;
  return d.empty() ? "/tmp/.local/share" : d;
}

// Writes every byte, syncs and closes fd; false if any step failed.
static bool writeAllSyncedAndClose(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  bool ok = true;
  while (left > 0) {
    ssize_t w = ::write(fd, p, left);
    if (w < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    p += w;
    left -= size_t(w);
  }
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  return ok;
}

bool writeFileSynced(const std::string& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  return writeAllSyncedAndClose(fd, bytes);
}

bool replaceFile(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return false;
  // Make the rename itself durable: the folder's entry is on the disk too.
  const size_t slash = to.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "." : slash == 0 ? "/" : to.substr(0, slash);
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

bool writeFreshFile(const std::string& path, std::string_view bytes) {
  // Removing first takes away a planted link (the link, not what it points to) and an
  // old file's mode; O_EXCL|O_NOFOLLOW refuse anything that appears in between.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return false;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool ok = writeAllSyncedAndClose(fd, bytes);
  if (!ok) ::unlink(path.c_str());
  return ok;
}

const Terms& terms() {
  static const Terms t{"Linux",        "Trash", "the file manager", "the firewall", "the applications menu",
                       "Dropbox, Nextcloud, file search"};
  return t;
}

std::vector<std::string> commandLineArgs(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

// Quit signals go to the control task (see instance.cpp), never to whichever thread
// the kernel picks; this must happen before the first thread starts.
void prepareProcess() {
  // A space map's readers are short-lived threads, and the C library gives each new thread
  // an allocation arena of its own: the map built in one scan's arenas and freed at the
  // next left each arena's free space scattered, and the program grew with every rescan.
  // With one arena for the whole program the freed map is reused by the next one.
  ::mallopt(M_ARENA_MAX, 1);
  os::lnx::blockQuitSignals();
  os::lnx::raiseOpenFilesLimit();
}

const char* platformName() { return "linux"; }

bool canRestartElevated() { return false; }

}  // namespace os
