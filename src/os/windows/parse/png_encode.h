#pragma once
// PNG encoding of a straight RGBA image (used for program icons).
#include <string>

#include "os/windows/parse/icon_pixels.h"

namespace os::win {

// The image as PNG bytes with the encoder's default settings; empty when the
// image is empty, its pixel buffer is shorter than width x height x 4, or the
// encoder fails.
std::string pngFromRgba(const RgbaImage& img);

}  // namespace os::win
