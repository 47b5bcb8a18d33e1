#pragma once
// Icon bitmaps as GDI hands them out, turned into straight RGBA rows: the size
// limits, the alpha rules (own alpha, else the AND mask, else opaque) and the
// monochrome mask layout.
#include <cstdint>
#include <optional>
#include <vector>

#include "os/windows/parse/le_bytes.h"

namespace os::win {

inline constexpr int64_t kMaxIconBitmapWidth = 512;
inline constexpr int64_t kMaxIconBitmapHeight = 1024;
// Size of the info buffer handed to GetDIBits (header plus room for a colour table).
inline constexpr uint32_t kDibInfoBufferSize = 1064;

// 32-bit pixels in blue, green, red, alpha order, 4 bytes per pixel with no row
// padding, as GetDIBits returns them for a 32 bpp request. Rows run top to bottom
// unless bottomUp (a request with a positive height).
struct BitmapPixels {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> bgra;
  bool bottomUp = false;
};

// Straight (not premultiplied) RGBA, rows top to bottom, no padding.
struct RgbaImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgba;
};

// The bitmap sizes an icon is read at: 0 < width <= 512 and 0 < height <= 1024.
bool iconBitmapSizeOk(int64_t width, int64_t height);

// The icon's image from its colour bitmap and, optionally, its mask bitmap (read
// the same way). When any colour pixel has a non-zero alpha byte, that alpha is
// used. Otherwise a mask of the same width and at least the colour's height makes
// a pixel opaque where the mask is black and transparent elsewhere; without a
// usable mask every pixel is opaque. None when the colour bitmap's size is outside
// the limits or its pixels are fewer than width x height.
std::optional<RgbaImage> iconRgba(const BitmapPixels& colour, const BitmapPixels* mask);

// Bytes per row of a 1 bpp bitmap whose rows are padded to alignBits (16 for a
// device-dependent bitmap's bmWidthBytes, 32 for a DIB).
uint32_t monochromeStride(int32_t width, uint32_t alignBits);

// A 1 bpp bitmap (most significant bit = leftmost pixel, bit 0 black, bit 1
// white) widened to 32-bit pixels (black 0,0,0 / white 255,255,255, alpha 0) so
// that iconRgba can use it as a mask. stride is the bytes per row; rows are stored
// bottom to top when bottomUp. Empty (width 0) when the bits are too short or the
// sizes make no sense.
BitmapPixels monochromePixels(ByteSpan bits, int32_t width, int32_t height, uint32_t stride, bool bottomUp);

}  // namespace os::win
