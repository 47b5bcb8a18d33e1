#pragma once
// UTF-8 <-> UTF-16 without the system's help, so that the conversions of the Windows
// build are the same on every platform. Broken input never fails: an invalid UTF-8
// sequence or an unpaired surrogate becomes U+FFFD.
#include <string>
#include <string_view>

namespace os::win {

std::u16string toUtf16(std::string_view utf8);
std::string fromUtf16(std::u16string_view utf16);

}  // namespace os::win
