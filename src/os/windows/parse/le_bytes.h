#pragma once
// Bounds-checked little-endian reads from a byte buffer handed back by Windows.
// Every read outside the buffer yields 0 instead of touching memory, so a walk
// over a truncated or corrupt buffer can never fault.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

namespace os::win {

using ByteSpan = std::span<const uint8_t>;

// True when len bytes starting at off lie inside b (no overflow for any inputs).
inline bool fits(ByteSpan b, uint64_t off, uint64_t len) {
  return off <= b.size() && len <= b.size() - off;
}

// Assembled byte by byte so the result does not depend on the host's byte order
// or on the alignment of off.
template <class T>
T readLE(ByteSpan b, uint64_t off) {
  static_assert(sizeof(T) <= 8);
  if (!fits(b, off, sizeof(T))) return T{};
  uint64_t v = 0;
  for (size_t i = 0; i < sizeof(T); ++i) v |= uint64_t(b[off + i]) << (8 * i);
  if constexpr (sizeof(T) == 8) {
    return std::bit_cast<T>(v);
  } else if constexpr (sizeof(T) == 4) {
    return std::bit_cast<T>(uint32_t(v));
  } else if constexpr (sizeof(T) == 2) {
    return std::bit_cast<T>(uint16_t(v));
  } else {
    return std::bit_cast<T>(uint8_t(v));
  }
}

inline uint16_t u16At(ByteSpan b, uint64_t off) { return readLE<uint16_t>(b, off); }
inline uint32_t u32At(ByteSpan b, uint64_t off) { return readLE<uint32_t>(b, off); }
inline uint64_t u64At(ByteSpan b, uint64_t off) { return readLE<uint64_t>(b, off); }
inline int64_t i64At(ByteSpan b, uint64_t off) { return readLE<int64_t>(b, off); }
inline double f64At(ByteSpan b, uint64_t off) { return readLE<double>(b, off); }

// A pointer stored inside a buffer that points back into the same buffer, turned
// into an offset. base is the address of the buffer's first byte as the process
// saw it. False when the pointer is null or lands outside the buffer.
inline bool offsetOfPointer(ByteSpan b, uint64_t base, uint64_t ptr, uint64_t& off) {
  if (ptr == 0 || ptr < base) return false;
  uint64_t o = ptr - base;
  if (o >= b.size()) return false;
  off = o;
  return true;
}

}  // namespace os::win
