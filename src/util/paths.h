#pragma once
// Paths are UTF-8 text everywhere in the program; these turn them into filesystem
// paths and back without passing through a narrow code page on Windows.
#include <filesystem>
#include <string>

namespace util {

std::filesystem::path fsPath(const std::string& utf8);
std::string pathText(const std::filesystem::path& p);

// Reads a whole file; false when it can't be read.
bool readFile(const std::string& path, std::string& out);

}  // namespace util
