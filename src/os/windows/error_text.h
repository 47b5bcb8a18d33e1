#pragma once
// A system error code as the system's own sentence ("Access is denied.").
#include <windows.h>

#include <string>

namespace os::win {

// FormatMessageW's text without its line break; "error N" when the system has none.
std::string systemErrorText(DWORD err);

}  // namespace os::win
