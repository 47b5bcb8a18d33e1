/*
 * Converts GDI icon bitmaps into top-down straight RGBA. iconRgba checks the colour bitmap, picks
 * one alpha source for the whole image, then copies each pixel with blue and red swapped.
 * monochromePixels unpacks a 1 bpp mask into the same BitmapPixels layout, so iconRgba can read it
 * through pixelAt like a colour bitmap.
 */
#include "os/windows/parse/icon_pixels.h"

namespace os::win {
namespace {

bool hasPixels(const BitmapPixels& b) {
  if (b.width <= 0 || b.height <= 0) return false;
  // Dividing instead of multiplying width x height x 4 cannot overflow; a 2x2 bitmap with 15 bytes
  // gives 15/4/2 = 1 < 2, so it is rejected.
  return b.bgra.size() / 4 / uint64_t(b.width) >= uint64_t(b.height);
}

// Byte offset of the pixel in top-down row y, column x.
uint64_t pixelAt(const BitmapPixels& b, int32_t x, int32_t y) {
  // In a bottom-up bitmap of height 4, top-down row 0 is stored as row 3.
  uint64_t row = b.bottomUp ? uint64_t(b.height - 1 - y) : uint64_t(y);
  return (row * uint64_t(b.width) + uint64_t(x)) * 4;
}

}  // namespace

bool iconBitmapSizeOk(int64_t width, int64_t height) {
  return width > 0 && width <= kMaxIconBitmapWidth && height > 0 && height <= kMaxIconBitmapHeight;
}

std::optional<RgbaImage> iconRgba(const BitmapPixels& colour, const BitmapPixels* mask) {
  if (!iconBitmapSizeOk(colour.width, colour.height) || !hasPixels(colour)) return std::nullopt;
  const int32_t w = colour.width, h = colour.height;

  bool ownAlpha = false;
  for (uint64_t i = 0; i < uint64_t(w) * uint64_t(h) && !ownAlpha; ++i) ownAlpha = colour.bgra[i * 4 + 3] != 0;
  // The mask may be taller than the colour bitmap; pixelAt reads only its first h rows in top-down
  // order.
  const bool useMask = !ownAlpha && mask != nullptr && mask->width == w && mask->height >= h && hasPixels(*mask);

  RgbaImage img;
  img.width = w;
  img.height = h;
  img.rgba.resize(uint64_t(w) * uint64_t(h) * 4);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* px = &colour.bgra[pixelAt(colour, x, y)];
      uint8_t* out = &img.rgba[(uint64_t(y) * uint64_t(w) + uint64_t(x)) * 4];
      out[0] = px[2];
      out[1] = px[1];
      out[2] = px[0];
      if (ownAlpha) {
        out[3] = px[3];
      } else if (useMask) {
        const uint8_t* m = &mask->bgra[pixelAt(*mask, x, y)];
        out[3] = (m[0] == 0 && m[1] == 0 && m[2] == 0) ? 255 : 0;
      } else {
        out[3] = 255;
      }
    }
  }
  return img;
}

uint32_t monochromeStride(int32_t width, uint32_t alignBits) {
  if (width <= 0 || alignBits == 0 || alignBits % 8 != 0) return 0;
  // Width 20 with alignBits 16 gives (20+15)/16 = 2 units of 2 bytes, so 4 bytes per row.
  uint64_t units = (uint64_t(width) + alignBits - 1) / alignBits;
  return uint32_t(units * (alignBits / 8));
}

BitmapPixels monochromePixels(ByteSpan bits, int32_t width, int32_t height, uint32_t stride, bool bottomUp) {
  BitmapPixels out;
  // A stride with fewer bits than pixels would read each row's tail from the next row.
  if (!iconBitmapSizeOk(width, height) || uint64_t(stride) * 8 < uint64_t(width)) return out;
  if (!fits(bits, 0, uint64_t(stride) * uint64_t(height))) return out;
  out.width = width;
  out.height = height;
  out.bgra.resize(uint64_t(width) * uint64_t(height) * 4);
  for (int32_t y = 0; y < height; ++y) {
    uint64_t row = bottomUp ? uint64_t(height - 1 - y) : uint64_t(y);
    for (int32_t x = 0; x < width; ++x) {
      uint8_t byte = bits[row * stride + uint64_t(x) / 8];
      uint8_t v = (byte >> (7 - x % 8)) & 1 ? 255 : 0;
      uint8_t* px = &out.bgra[(uint64_t(y) * uint64_t(width) + uint64_t(x)) * 4];
      px[0] = px[1] = px[2] = v;
      px[3] = 0;
    }
  }
  return out;
}

}  // namespace os::win
