#pragma once
// Text for wide-character system calls. The program's text is UTF-8; the system's
// is UTF-16.
#include <windows.h>

#include <string>
#include <string_view>

namespace os::win {

// The text as UTF-16 for a system call (c_str() is zero-terminated). Zero characters
// are dropped first, so the system sees the whole text rather than a cut-off prefix;
// invalid UTF-8 becomes U+FFFD. It never fails, so there is no null result.
std::wstring u16(std::string_view text);

// Zero-terminated UTF-16 owned by the system, as UTF-8: read up to the first zero unit
// but never more than 32768 units; the empty text for a null pointer.
std::string utf16At(const wchar_t* p);

// Counted UTF-16 (zeros included) as UTF-8.
std::string narrow(std::wstring_view w);

}  // namespace os::win
