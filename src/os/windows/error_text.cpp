/*
 * Turns a Windows error code into the system's message text, narrowed, with trailing newlines and
 * spaces removed, and frees the system buffer with LocalFree. When no text comes back, it returns
 * "error" followed by the number, such as "error 5".
 */
#include "os/windows/error_text.h"

#include "os/windows/text.h"
#include "util/strings.h"

namespace os::win {

std::string systemErrorText(DWORD err) {
  wchar_t* text = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, err, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out;
  if (n && text) out = narrow(std::wstring_view(text, n));
  if (text) LocalFree(text);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
  if (out.empty()) out = util::format("error %lu", static_cast<unsigned long>(err));
  return out;
}

}  // namespace os::win
