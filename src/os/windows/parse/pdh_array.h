#pragma once
// Formatted PDH counter values: the status rule of single values and the
// instance array returned by PdhGetFormattedCounterArrayW.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "os/windows/parse/le_bytes.h"

namespace os::win {

// PDH_FMT_DOUBLE | PDH_FMT_NOCAP100: a double that may exceed 100.
inline constexpr uint32_t kPdhFormatDouble = 0x8200;
inline constexpr uint32_t kPdhMoreData = 0x800007D2;
// Bytes added to the size the first array call asks for.
inline constexpr uint32_t kPdhArraySlack = 64;
// PDH_FMT_COUNTERVALUE_ITEM_W on 64-bit Windows: name pointer (8), status (4),
// padding (4), double (8).
inline constexpr uint64_t kPdhItemSize = 24;

// A counter status that carries a usable value: valid data (0) or new data (1).
inline bool pdhStatusOk(uint32_t cstatus) { return cstatus == 0 || cstatus == 1; }

// The buffer size for the second array call, or none when the first call (made
// without a buffer) did not answer "more data" with a non-zero size.
std::optional<uint32_t> pdhArrayBufferSize(uint32_t status, uint32_t sizeAsked);

// Reads the instance array of a successful PdhGetFormattedCounterArrayW call.
// buf is the buffer as filled, base the address of buf's first byte in the
// calling process (the name pointers point into the buffer itself), itemCount the
// item count the call returned. At most itemCount items are read, and only while
// a whole 24-byte item fits. Items with a status other than 0 or 1 are skipped,
// so are items whose name pointer lands outside the buffer; a null name pointer
// is the empty name. Names are read to their zero unit (at most 32768 units, never
// past the buffer's end). Values of instances with the same name are added.
std::map<std::string, double> parsePdhCounterArray(ByteSpan buf, uint64_t base, uint32_t itemCount);

}  // namespace os::win
