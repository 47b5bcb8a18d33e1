// Linux: secure random bytes, the data folders, durable file writes and the texts.
#include "os/basics.h"

#include "os/linux/instance.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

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

namespace {

std::string envOr(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// $HOME, else the account's home from the password database (services and some
// launchers start programs without HOME); /tmp only when neither names a folder.
std::string home() {
  std::string h = envOr("HOME");
  if (!h.empty() && h[0] == '/') return h;
  struct passwd pw {};
  struct passwd* found = nullptr;
  char buf[4096];
  if (::getpwuid_r(::geteuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/')
    return found->pw_dir;
  return "/tmp";
}

}  // namespace

// XDG base directories; relative values are ignored, as the XDG rules say.
std::string roamingDataBase() {
  std::string d = envOr("XDG_CONFIG_HOME");
  if (d.empty() || d[0] != '/') d = home() + "/.config";
  return d;
}

std::string localDataBase() {
  std::string d = envOr("XDG_DATA_HOME");
  if (d.empty() || d[0] != '/') d = home() + "/.local/share";
  return d;
}

bool writeFileSynced(const std::string& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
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

bool replaceFile(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

const Terms& terms() {
  static const Terms t{"Linux", "Trash", "the file manager", "the firewall"};
  return t;
}

std::vector<std::string> commandLineArgs(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

// Quit signals go to the control task (see instance.cpp), never to whichever thread
// the kernel picks; this must happen before the first thread starts.
void prepareProcess() { os::linux::blockQuitSignals(); }

const char* platformName() { return "linux"; }

bool canRestartElevated() { return false; }

}  // namespace os
