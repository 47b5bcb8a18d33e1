#pragma once
// Builds the little-endian buffers Windows would hand back, for the parser tests.
#include <bit>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace testbuf {

// Where the tests pretend the buffer lives in the calling process.
inline constexpr uint64_t kBase = 0x0000020000010000ull;

struct Bytes {
  std::vector<uint8_t> b;

  explicit Bytes(size_t n = 0) : b(n, 0) {}

  void grow(size_t end) {
    if (b.size() < end) b.resize(end, 0);
  }
  void put(size_t off, uint64_t v, size_t width) {
    grow(off + width);
    for (size_t i = 0; i < width; ++i) b[off + i] = uint8_t(v >> (8 * i));
  }
  void u16(size_t off, uint16_t v) { put(off, v, 2); }
  void u32(size_t off, uint32_t v) { put(off, v, 4); }
  void u64(size_t off, uint64_t v) { put(off, v, 8); }
  void f64(size_t off, double v) { put(off, std::bit_cast<uint64_t>(v), 8); }
  // Writes UTF-16LE units of text at off, optionally followed by a zero unit;
  // returns the byte offset just past what was written.
  size_t utf16(size_t off, std::u16string_view text, bool terminate = true) {
    size_t at = off;
    for (char16_t c : text) {
      u16(at, uint16_t(c));
      at += 2;
    }
    if (terminate) {
      u16(at, 0);
      at += 2;
    }
    return at;
  }
  // Appends text at the end (aligned to 2) and returns its offset.
  size_t appendUtf16(std::u16string_view text, bool terminate = true) {
    size_t off = (b.size() + 1) & ~size_t(1);
    utf16(off, text, terminate);
    return off;
  }
  std::span<const uint8_t> span() const { return {b.data(), b.size()}; }
};

}  // namespace testbuf
