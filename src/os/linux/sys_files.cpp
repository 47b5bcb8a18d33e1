#include "os/linux/sys_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "os/linux/fd.h"
#include "util/strings.h"

namespace os::linux {

std::string underRoot(const std::string& root, const std::string& relative) {
  std::string r = root;
  while (!r.empty() && r.back() == '/') r.pop_back();
  std::string rel = relative;
  size_t skip = 0;
  while (skip < rel.size() && rel[skip] == '/') ++skip;
  return r + "/" + rel.substr(skip);
}

bool readText(const std::string& path, std::string& out, size_t maxBytes) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return false;
  out.clear();
  char buf[16384];
  while (out.size() < maxBytes) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    out.append(buf, std::min(size_t(n), maxBytes - out.size()));
  }
  return true;
}

std::string readAttribute(const std::string& path) {
  std::string text;
  if (!readText(path, text, 4096)) return {};
  auto nl = text.find('\n');
  if (nl != std::string::npos) text.resize(nl);
  return util::trim(text);
}

std::string readLinkText(const std::string& path) {
  char buf[4096];
  ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
  if (n <= 0 || size_t(n) >= sizeof buf) return {};
  return std::string(buf, size_t(n));
}

bool listFolder(const std::string& path, std::vector<std::string>& names) {
  DIR* d = ::opendir(path.c_str());
  if (!d) return false;
  names.clear();
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(std::move(n));
  }
  ::closedir(d);
  return true;
}

bool pathExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::string baseName(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  auto slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

}  // namespace os::linux
