#pragma once
// Reading the small text files and links of /proc, /sys and /dev under a root folder, so
// that tests can hand the readers a fixture tree instead of the live system.
#include <string>
#include <vector>

namespace os::linux {

// root + "/" + relative, without a doubled slash ("/" + "proc/x" -> "/proc/x").
std::string underRoot(const std::string& root, const std::string& relative);

// Reads a whole file of at most maxBytes (the rest is dropped); false when unreadable.
bool readText(const std::string& path, std::string& out, size_t maxBytes = 4u << 20);
// The file's first line without surrounding blanks; empty when unreadable.
std::string readAttribute(const std::string& path);
// A symbolic link's target as written; empty when path is no link.
std::string readLinkText(const std::string& path);
// The names in a folder, without "." and ".."; false when it can't be listed.
bool listFolder(const std::string& path, std::vector<std::string>& names);
bool pathExists(const std::string& path);

// The last component of a slash-separated path, trailing slashes ignored.
std::string baseName(const std::string& path);

}  // namespace os::linux
