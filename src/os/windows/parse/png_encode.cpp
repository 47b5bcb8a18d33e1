#include "os/windows/parse/png_encode.h"

// Static so that another translation unit may carry its own copy of the encoder.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace os::win {
namespace {

void appendBytes(void* ctx, void* data, int size) {
  if (size > 0) static_cast<std::string*>(ctx)->append(static_cast<const char*>(data), size_t(size));
}

}  // namespace

std::string pngFromRgba(const RgbaImage& img) {
  if (img.width <= 0 || img.height <= 0) return {};
  uint64_t need = uint64_t(img.width) * uint64_t(img.height) * 4;
  if (img.rgba.size() < need || uint64_t(img.width) * 4 > INT32_MAX) return {};
  std::string out;
  if (!stbi_write_png_to_func(appendBytes, &out, img.width, img.height, 4, img.rgba.data(), img.width * 4))
    return {};
  return out;
}

}  // namespace os::win
