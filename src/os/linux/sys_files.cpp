/*
 * Joins paths under a root folder and reads one-line attribute files, link targets and existence,
 * with file reading going through file_read.h.
 */
#include "os/linux/sys_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "os/linux/file_read.h"
#include "util/strings.h"

namespace os::lnx {

std::string underRoot(const std::string& root, const std::string& relative) {
  std::string r = root;
  while (!r.empty() && r.back() == '/') r.pop_back();
  std::string rel = relative;
  size_t skip = 0;
  while (skip < rel.size() && rel[skip] == '/') ++skip;
  // Example: root "/tmp/fx/" and relative "/sys/block" give "/tmp/fx/sys/block".
  return r + "/" + rel.substr(skip);
}

std::string readAttribute(const std::string& path) {
  std::string text;
  // At most 4096 bytes are read; only the first line is kept.
  if (!readHead(path, text, 4096)) return {};
  auto nl = text.find('\n');
  if (nl != std::string::npos) text.resize(nl);
  return util::trim(text);
}

std::string readLinkText(const std::string& path) { return readLinkAt(AT_FDCWD, path.c_str()); }

bool pathExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace os::lnx
