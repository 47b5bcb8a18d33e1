// Every parser over random and damaged buffers: no crash, no read outside the
// buffer (the sanitizer build catches those), and results that stay bounded.
#include <gtest/gtest.h>

#include <random>

#include "os/windows/parse/dxgi_adapter.h"
#include "os/windows/parse/gpu_instance.h"
#include "os/windows/parse/icon_pixels.h"
#include "os/windows/parse/pdh_array.h"
#include "os/windows/parse/process_table.h"
#include "os/windows/parse/processor_cores.h"
#include "os/windows/parse/version_info.h"
#include "unit/os/windows/parse/byte_builder.h"

namespace os::win {
namespace {

using testbuf::kBase;

// The generator is seeded, so every run feeds the same bytes and any failure can be repeated.
std::vector<uint8_t> noise(std::mt19937& rng, size_t n) {
  std::vector<uint8_t> b(n);
  for (auto& x : b) x = uint8_t(rng());
  return b;
}

// Pointers in the noise often land inside the buffer, so names get resolved.
void sprinklePointers(std::mt19937& rng, std::vector<uint8_t>& b, uint64_t base) {
  // About one 8-byte slot in three gets a little-endian address between base and 64 bytes past the
  // end of the buffer. Parsers therefore meet pointers both inside the buffer and just beyond it.
  for (size_t at = 0; at + 8 <= b.size(); at += 8) {
    if (rng() % 3 != 0) continue;
    uint64_t p = base + rng() % (b.size() + 64);
    for (int i = 0; i < 8; ++i) b[at + i] = uint8_t(p >> (8 * i));
  }
}

TEST(GarbageInput, BinaryParsersSurviveNoise) {
  std::mt19937 rng(20240611);
  // Odd rounds sprinkle pointers and even rounds stay pure noise. Each bound says a parser returns
  // no more records than whole records fit in n bytes.
  for (int round = 0; round < 400; ++round) {
    size_t n = rng() % 2048;
    std::vector<uint8_t> b = noise(rng, n);
    if (round % 2) sprinklePointers(rng, b, kBase);

    auto values = parsePdhCounterArray(b, kBase, uint32_t(rng()));
    EXPECT_LE(values.size(), n / kPdhItemSize);

    auto procs = parseProcessTable(b, kBase);
    EXPECT_LE(procs.size(), n / kProcessRecordSize);
    // Each UTF-16 unit makes at most 3 UTF-8 bytes, so a name of up to 32768 units stays under
    // this bound.
    for (const auto& p : procs) EXPECT_LE(p.Name.size(), 3 * 32768u);

    EXPECT_LE(countProcessorRecords(b), int(n / 8) + 1);
    EXPECT_LE(versionLanguages(b).size(), 11u);
    (void)adaptersFromDescs({b});

    // Sizes run from -4 to 35, so zero and negative sizes get tested. The mask may be up to two
    // rows taller than the colour bitmap and has its own unrelated bytes.
    int32_t w = int32_t(rng() % 40) - 4, h = int32_t(rng() % 40) - 4;
    BitmapPixels colour{w, h, b, bool(rng() % 2)};
    BitmapPixels mask{w, h + int32_t(rng() % 3), noise(rng, rng() % 8000), bool(rng() % 2)};
    auto img = iconRgba(colour, &mask);
    // Only the shape of a result is checked: any image returned must hold exactly four bytes per
    // pixel.
    if (img) {
      EXPECT_EQ(img->rgba.size(), size_t(img->width) * size_t(img->height) * 4);
    }
    BitmapPixels mono = monochromePixels(b, w, h, uint32_t(rng() % 10), bool(rng() % 2));
    // monochromePixels reports failure with width 0, so the size check applies only to bitmaps it
    // accepted.
    if (mono.width > 0) {
      EXPECT_EQ(mono.bgra.size(), size_t(w) * size_t(h) * 4);
    }
  }
}

TEST(GarbageInput, DamagedProcessTables) {
  // A valid two-record chain with single bytes changed at random.
  std::vector<uint8_t> table(1024, 0);
  auto put = [&](size_t at, uint64_t v, int width) {
    for (int i = 0; i < width; ++i) table[at + i] = uint8_t(v >> (8 * i));
  };
  // These writes build a chain of two records: 512 at offset 0 leads to the second record, the
  // values at 56 and 64 give an 8-byte name at kBase + 300, and the second record has 4 at offset
  // 80.
  put(0, 512, 4);
  put(56, 8, 2);
  put(64, kBase + 300, 8);
  put(300, 0x0061, 2);
  put(512 + 80, 4, 8);
  std::mt19937 rng(7);
  for (int round = 0; round < 2000; ++round) {
    std::vector<uint8_t> b = table;
    // Four random bytes are overwritten each round. Whatever the chain becomes, a 1024-byte table
    // must yield no more than four records.
    for (int k = 0; k < 4; ++k) b[rng() % b.size()] = uint8_t(rng());
    auto procs = parseProcessTable(b, kBase);
    EXPECT_LE(procs.size(), 4u);
  }
}

TEST(GarbageInput, InstanceNamesFromNoise) {
  std::mt19937 rng(99);
  // The letters come from pieces of real instance names plus a 0xff byte, so random strings often
  // form pid_, luid_ and hex parts.
  const std::string alphabet = "pid_luid0x123456789abcdefABCDEF_physengtype3D\xff";
  for (int round = 0; round < 3000; ++round) {
    std::string s;
    size_t n = rng() % 80;
    for (size_t i = 0; i < n; ++i) s += alphabet[rng() % alphabet.size()];
    auto g = parseGpuInstance(s);
    // 26 is the length of luid_0x followed by 8 hex digits, _0x and 8 more, the longest LUID text
    // the parser may return.
    EXPECT_LE(g.luid.size(), 26u);
    if (g.pid) {
      EXPECT_EQ(s.rfind("pid_", 0), 0u);
    }
  }
}

}  // namespace
}  // namespace os::win
