#pragma once
// UTF-16 little-endian text found in Windows buffers, converted to UTF-8 by fromUtf16.
#include <cstddef>
#include <cstdint>
#include <string>

#include "os/windows/parse/le_bytes.h"

namespace os::win {

// Converts up to maxUnits UTF-16 code units starting at byte offset off of b.
// Stops early at the end of the buffer (a trailing odd byte is dropped) and, when
// stopAtZero is true, at the first zero unit. Unpaired surrogates become U+FFFD.
std::string utf16ToUtf8(ByteSpan b, uint64_t off, uint64_t maxUnits, bool stopAtZero);

// Same for code units already in memory (for example a WCHAR array the caller owns).
std::string utf16ToUtf8(const char16_t* units, size_t count, bool stopAtZero);

// The longest name that is read through a pointer to zero-terminated text.
inline constexpr uint64_t kMaxTerminatedUnits = 32768;

}  // namespace os::win
