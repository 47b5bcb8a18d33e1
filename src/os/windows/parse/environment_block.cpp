/*
 * Converts between a UTF-16 environment block and a list of UTF-8 entries. Reading splits the
 * block at zero units. Writing drops malformed entries, merges names that differ only in case,
 * sorts by name and adds the terminators.
 */
#include "os/windows/parse/environment_block.h"

#include <algorithm>

#include "os/windows/parse/utf_convert.h"

namespace os::win {

namespace {

std::string upperName(std::string_view entry) {
  // The name ends at the first "=" after its first character ("=C:=C:\\" keeps "=C:").
  size_t eq = entry.find('=', 1);
  // When no "=" follows the first character, eq is npos and the whole entry becomes the name.
  std::string n(entry.substr(0, eq));
  for (char& c : n)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return n;
}

}  // namespace

std::vector<std::string> environmentEntries(std::u16string_view block) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < block.size()) {
    size_t end = block.find(u'\0', i);
    // A last entry without its own zero unit is still read up to the end of the view.
    if (end == std::u16string_view::npos) end = block.size();
    if (end == i) break;  // the empty entry ends the block
    out.push_back(fromUtf16(block.substr(i, end - i)));
    i = end + 1;
  }
  return out;
}

std::u16string environmentBlock(const std::vector<std::string>& entries) {
  std::vector<std::pair<std::string, std::string>> kept;  // upper-case name, entry
  for (const auto& e : entries) {
    size_t eq = e.find('=', 1);
    // "=" alone or "=x" has no "=" after the first character, so it is dropped.
    if (e.empty() || eq == std::string::npos || e.find('\0') != std::string::npos) continue;
    std::string name = upperName(e);
    auto it = std::find_if(kept.begin(), kept.end(), [&](const auto& k) { return k.first == name; });
    // "Path=a" followed by "PATH=b" leaves only "PATH=b".
    if (it != kept.end()) it->second = e;
    else kept.emplace_back(std::move(name), e);
  }
  std::stable_sort(kept.begin(), kept.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::u16string block;
  for (const auto& [name, e] : kept) {
    block += toUtf16(e);
    block += u'\0';
  }
  // An empty list still yields two zero units, the form of an empty block.
  if (kept.empty()) block += u'\0';
  block += u'\0';
  return block;
}

}  // namespace os::win
