#pragma once
// Turning the bytes of a registry value into text or a number. The registry stores
// whatever the writer gave it: text without its terminating zero, text with zeros
// inside, numbers of 4 or 8 bytes. These decoders accept all of that.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace os::win {

constexpr uint32_t kRegSz = 1;        // REG_SZ
constexpr uint32_t kRegExpandSz = 2;  // REG_EXPAND_SZ

// Text for REG_SZ / REG_EXPAND_SZ (unexpanded) of at least 2 bytes, read as
// little-endian UTF-16 up to the first zero unit or the end; none for other types.
std::optional<std::string> regDecodeString(uint32_t type, std::span<const uint8_t> bytes);

// The first 8 bytes as a little-endian 64-bit number when there are 8 or more, else
// the first 4 as an unsigned 32-bit number; none below 4 bytes. The type is not looked
// at: a REG_DWORD, a REG_QWORD and a long enough REG_BINARY all read the same way.
std::optional<uint64_t> regDecodeNumber(std::span<const uint8_t> bytes);

}  // namespace os::win
