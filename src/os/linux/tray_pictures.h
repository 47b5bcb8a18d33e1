#pragma once
// The icon's pictures as the tray protocols carry them: the program's PNG decoded once,
// scaled to the sizes panels ask for, and laid out as 32-bit ARGB in network byte order
// (StatusNotifierItem pixmaps) or kept as straight RGBA (notification images).
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace os::lnx {

// Straight (not premultiplied) RGBA, rows top to bottom, no padding.
struct RgbaPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
};

// One pixmap: per pixel alpha, red, green, blue, most significant byte first.
struct ArgbPixmap {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> argb;
};

// The sizes panels draw tray icons at; each gets its own pixmap so that none of them
// has to scale a 256-pixel picture down itself.
inline constexpr int kTrayIconSizes[] = {16, 22, 24, 32, 48, 64};

// The picture in png (any format the decoder knows); none when it is not a picture.
std::optional<RgbaPicture> decodePicture(std::string_view png);

// The picture scaled so that its longer side is size pixels, with the blending done on
// linear light and alpha kept straight. Empty when the picture is empty or size < 1.
RgbaPicture scaledPicture(const RgbaPicture& picture, int size);

// The same pixels as ARGB32 in network byte order; empty when the pixel buffer does
// not hold width x height pixels.
ArgbPixmap argbPixmap(const RgbaPicture& picture);

// The picture at each size, as pixmaps; empty when png is not a picture.
std::vector<ArgbPixmap> trayPixmaps(std::string_view png, std::span<const int> sizes);

}  // namespace os::lnx
