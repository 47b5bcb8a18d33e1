/*
 * Builds the shell's zero-separated path list: {"a","b"} gives a\0b\0\0, while no paths or any
 * empty path gives an empty result.
 */
#include "os/windows/parse/double_null_list.h"

namespace os::win {

std::wstring doubleNullList(const std::vector<std::wstring>& paths) {
  std::wstring out;
  for (const std::wstring& p : paths) {
    if (p.empty() || p.find(L'\0') != std::wstring::npos) return {};
    out += p;
    out.push_back(L'\0');
  }
  if (out.empty()) return {};
  out.push_back(L'\0');
  return out;
}

}  // namespace os::win
