/*
 * Turns the program's PNG into tray pixmaps. decodePicture gives straight RGBA, and scaledPicture
 * resizes it so the longer side matches a size. argbPixmap reorders each pixel's bytes, and
 * trayPixmaps chains these steps for every requested size. The stb decoder and resizer are
 * compiled into this unit with static linkage.
 */
#include "os/linux/tray_pictures.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>

#include <algorithm>

namespace os::lnx {

namespace {

// The buffer must hold exactly width × height × 4 bytes; a 2×3 picture needs 24.
bool wellFormed(const RgbaPicture& p) {
  return p.width > 0 && p.height > 0 && p.rgba.size() == size_t(p.width) * size_t(p.height) * 4;
}

}  // namespace

std::optional<RgbaPicture> decodePicture(std::string_view png) {
  // The decoder takes the length as an int, so larger input is refused.
  if (png.empty() || png.size() > size_t(INT32_MAX)) return std::nullopt;
  int w = 0, h = 0, channels = 0;
  unsigned char* px = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png.data()),
                                            int(png.size()), &w, &h, &channels, 4);
  if (!px) return std::nullopt;
  RgbaPicture out;
  out.width = w;
  out.height = h;
  out.rgba.assign(px, px + size_t(w) * size_t(h) * 4);
  stbi_image_free(px);
  return out;
}

RgbaPicture scaledPicture(const RgbaPicture& picture, int size) {
  if (!wellFormed(picture) || size < 1) return {};
  RgbaPicture out;
  const int longer = std::max(picture.width, picture.height);
  // Example: a 256×128 picture at size 48 has a longer side of 256, giving 48×24. A 1×300 picture
  // at 16 gives a width of 0, which is raised to 1. The int64 product keeps width × size from
  // overflowing.
  out.width = std::max(1, int(int64_t(picture.width) * size / longer));
  out.height = std::max(1, int(int64_t(picture.height) * size / longer));
  // A picture that is already that size is returned as it is, without resampling.
  if (out.width == picture.width && out.height == picture.height) return picture;
  out.rgba.resize(size_t(out.width) * size_t(out.height) * 4);
  // Channel 3 is alpha: the resizer weights colours by it, so transparent edges do
  // not bleed dark fringes into the small sizes.
  if (!stbir_resize_uint8_srgb(picture.rgba.data(), picture.width, picture.height, 0,
                               out.rgba.data(), out.width, out.height, 0, 4, 3, 0))
    return {};
  return out;
}

ArgbPixmap argbPixmap(const RgbaPicture& picture) {
  if (!wellFormed(picture)) return {};
  ArgbPixmap out;
  out.width = picture.width;
  out.height = picture.height;
  out.argb.resize(picture.rgba.size());
  for (size_t i = 0; i < picture.rgba.size(); i += 4) {
    // Each pixel's bytes R,G,B,A are written as A,R,G,B.
    out.argb[i] = picture.rgba[i + 3];
    out.argb[i + 1] = picture.rgba[i];
    out.argb[i + 2] = picture.rgba[i + 1];
    out.argb[i + 3] = picture.rgba[i + 2];
  }
  return out;
}

std::vector<ArgbPixmap> trayPixmaps(std::string_view png, std::span<const int> sizes) {
  std::vector<ArgbPixmap> out;
  auto picture = decodePicture(png);
  if (!picture) return out;
  for (int size : sizes) {
    ArgbPixmap p = argbPixmap(scaledPicture(*picture, size));
    // Sizes whose scaling failed come back with width 0 and are skipped.
    if (p.width > 0) out.push_back(std::move(p));
  }
  return out;
}

}  // namespace os::lnx
