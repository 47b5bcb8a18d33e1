#pragma once
// Paths under a root folder and the one-line files and links of /proc, /sys and /dev, so
// that tests can hand the readers a fixture tree instead of the live system. Whole files
// and folder listings are read through file_read.h.
#include <string>

namespace os::lnx {

// root + "/" + relative, without a doubled slash ("/" + "proc/x" -> "/proc/x").
std::string underRoot(const std::string& root, const std::string& relative);

// The file's first line without surrounding blanks; empty when unreadable.
std::string readAttribute(const std::string& path);
// A symbolic link's target as written; empty when path is no link.
std::string readLinkText(const std::string& path);
bool pathExists(const std::string& path);

}  // namespace os::lnx
