#include "os/linux/sys_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "os/linux/file_read.h"
#include "os/linux/parse/pid_files.h"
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
  return linuxfs::readHead(path, out, maxBytes);
}

std::string readAttribute(const std::string& path) {
  std::string text;
  if (!readText(path, text, 4096)) return {};
  auto nl = text.find('\n');
  if (nl != std::string::npos) text.resize(nl);
  return util::trim(text);
}

std::string readLinkText(const std::string& path) {
  return linuxfs::readLinkAt(AT_FDCWD, path.c_str());
}

bool listFolder(const std::string& path, std::vector<std::string>& names) {
  return linuxfs::listFolder(path, names);
}

bool pathExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::string baseName(const std::string& path) { return std::string(linuxparse::baseName(path)); }

}  // namespace os::linux
