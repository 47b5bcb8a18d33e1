/*
 * Moves UTF-8 text into std::filesystem::path through std::u8string and back the same way.
 * readFile opens its file through that conversion.
 */
#include "util/paths.h"

#include <fstream>
#include <sstream>

namespace util {

std::filesystem::path fsPath(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string pathText(const std::filesystem::path& p) {
  std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

bool readFile(const std::string& path, std::string& out) {
  std::ifstream in(fsPath(path), std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  // bad() catches a read error part way through; an empty file still succeeds, with out set empty.
  if (in.bad()) return false;
  out = std::move(ss).str();
  return true;
}

}  // namespace util
