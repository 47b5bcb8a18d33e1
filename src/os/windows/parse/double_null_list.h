#pragma once
// The shell's list of paths for one file operation: each path ended by a zero character,
// with one more zero after the last.
#include <string>
#include <vector>

namespace os::win {

// Paths holding a zero character themselves would split the list: they make it empty.
std::wstring doubleNullList(const std::vector<std::wstring>& paths);

}  // namespace os::win
