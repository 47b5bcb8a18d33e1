/*
 * These tests check how Windows icon bitmaps become top-down RGBA images. bitmap builds BGRA test
 * bitmaps in either row order. iconRgba combines a colour bitmap with an optional mask, and
 * monochromePixels expands 1-bit rows into BGRA so they can serve as that mask. pngFromRgba
 * encodes the result, and the stb_image decoder reads it back. Where the colour alpha is all zero,
 * the alpha comes from a mask that fits or is made opaque, and the colour bytes are kept either
 * way.
 */
#include "os/windows/parse/icon_pixels.h"

#include <gtest/gtest.h>

#include "os/windows/parse/png_encode.h"

// The decoder checks the product's encoder from the outside.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace os::win {
namespace {

using Px = std::array<uint8_t, 4>;

// A bitmap from rows of pixels written top to bottom, each {b, g, r, a}.
BitmapPixels bitmap(const std::vector<std::vector<Px>>& rows, bool bottomUp = false) {
  // Rows are given top to bottom, and a bottom-up bitmap stores them last row first, so both forms
  // describe the same picture.
  BitmapPixels b;
  b.height = int32_t(rows.size());
  b.width = rows.empty() ? 0 : int32_t(rows[0].size());
  b.bottomUp = bottomUp;
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto& row = bottomUp ? rows[rows.size() - 1 - i] : rows[i];
    for (const Px& p : row) b.bgra.insert(b.bgra.end(), p.begin(), p.end());
  }
  return b;
}

// Alpha bytes of the result, row by row.
std::vector<uint8_t> alphas(const RgbaImage& img) {
  // Starts at index 3, the alpha of the first pixel, and steps four bytes, one RGBA pixel, at a
  // time.
  std::vector<uint8_t> a;
  for (size_t i = 3; i < img.rgba.size(); i += 4) a.push_back(img.rgba[i]);
  return a;
}

// Both mask colours have alpha 0; in the cases below a black mask pixel gives an opaque icon pixel
// and a white one a transparent pixel.
constexpr Px kBlack{0, 0, 0, 0}, kWhite{255, 255, 255, 0};

// The colour alpha includes 128 and 255, so it is used as is, zeros included. Swapping the first
// and third bytes turns BGRA into RGBA.
TEST(IconPixels, OwnAlphaIsKeptAndChannelsReordered) {
  BitmapPixels colour =
      bitmap({{{10, 20, 30, 0}, {40, 50, 60, 128}}, {{1, 2, 3, 255}, {4, 5, 6, 0}}});
  BitmapPixels mask = bitmap({{kWhite, kWhite}, {kWhite, kWhite}});
  auto img = iconRgba(colour, &mask);  // the mask is not looked at
  ASSERT_TRUE(img);
  EXPECT_EQ(img->width, 2);
  EXPECT_EQ(img->height, 2);
  EXPECT_EQ(img->rgba,
            (std::vector<uint8_t>{30, 20, 10, 0, 60, 50, 40, 128, 3, 2, 1, 255, 6, 5, 4, 0}));
}

TEST(IconPixels, AlphaFromTheMaskOrOpaque) {
  const std::vector<std::vector<Px>> rows = {{{1, 1, 1, 0}, {2, 2, 2, 0}, {3, 3, 3, 0}},
                                             {{4, 4, 4, 0}, {5, 5, 5, 0}, {6, 6, 6, 0}}};
  BitmapPixels colour = bitmap(rows);
  BitmapPixels match = bitmap({{kBlack, kWhite, kBlack}, {kWhite, kBlack, kBlack}});
  // A monochrome-style mask twice as tall: only its top half lines up with the colour.
  BitmapPixels tall = bitmap({{kBlack, kWhite, kBlack},
                              {kWhite, kBlack, kBlack},
                              {kWhite, kWhite, kWhite},
                              {kWhite, kWhite, kWhite}});
  // Stored bottom-up but showing the same picture, this mask must give the same alpha as match.
  BitmapPixels bottomUpMask = bitmap({{kBlack, kWhite, kBlack}, {kWhite, kBlack, kBlack}}, true);
  BitmapPixels wider = bitmap({{kBlack, kWhite, kBlack, kWhite}, {kWhite, kBlack, kBlack, kWhite}});
  BitmapPixels shorter = bitmap({{kWhite, kWhite, kWhite}});
  BitmapPixels truncated = match;
  truncated.bgra.resize(truncated.bgra.size() - 1);
  // Grey is not black: only a fully black mask pixel makes the icon opaque.
  BitmapPixels grey =
      bitmap({{{0, 0, 1, 0}, {0, 0, 0, 255}, {128, 128, 128, 0}}, {kBlack, kBlack, kBlack}});

  // fromMask is the match mask read row by row: black gives 255 and white gives 0.
  const std::vector<uint8_t> fromMask = {255, 0, 255, 0, 255, 255};
  const std::vector<uint8_t> opaque(6, 255);
  struct Case {
    const char* what;
    const BitmapPixels* mask;
    std::vector<uint8_t> want;
  };
  // A mask that is wider or shorter, or that lacks even one byte, goes unused, and every pixel
  // becomes opaque.
  const std::vector<Case> cases = {
      {"matching mask", &match, fromMask},
      {"taller mask", &tall, fromMask},
      {"bottom-up mask", &bottomUpMask, fromMask},
      {"no mask", nullptr, opaque},
      {"wider mask", &wider, opaque},
      {"shorter mask", &shorter, opaque},
      {"mask with missing pixels", &truncated, opaque},
      {"mask alpha byte is ignored", &grey, {0, 255, 0, 255, 255, 255}},
  };
  for (const auto& c : cases) {
    auto img = iconRgba(colour, c.mask);
    ASSERT_TRUE(img) << c.what;
    EXPECT_EQ(alphas(*img), c.want) << c.what;
    // Byte 16 is the red of pixel 4, which sits in the second row in the middle and had BGRA
    // 5,5,5.
    EXPECT_EQ(img->rgba[4 * 4], 5) << c.what;  // colour is kept under any alpha
  }
}

TEST(IconPixels, BottomUpColourRowsComeOutTopDown) {
  // Stored last row first, the red values 10, 20 and 30 must still come out in that order from the
  // top.
  BitmapPixels colour = bitmap({{{0, 0, 10, 255}}, {{0, 0, 20, 255}}, {{0, 0, 30, 255}}}, true);
  auto img = iconRgba(colour, nullptr);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->rgba, (std::vector<uint8_t>{10, 0, 0, 255, 20, 0, 0, 255, 30, 0, 0, 255}));
}

// Up to 512 wide and 1024 tall passes, while 513 or 1025 fails, and zero or negative sizes fail
// too. The buffer needs at least w*h*4 bytes; extra bytes are allowed.
TEST(IconPixels, SizeLimitsAndShortPixelBuffers) {
  struct Case {
    int32_t w, h;
    size_t bytes;
    bool ok;
  };
  const std::vector<Case> cases = {
      {512, 1024, 512 * 1024 * 4, true},
      {513, 1, 513 * 4, false},
      {1, 1025, 1025 * 4, false},
      {0, 10, 0, false},
      {10, 0, 0, false},
      {-4, 4, 64, false},
      {4, -4, 64, false},
      {64, 64, 64 * 64 * 4 - 1, false},
      {64, 64, 64 * 64 * 4 + 7, true},
  };
  for (const auto& c : cases) {
    BitmapPixels b{c.w, c.h, std::vector<uint8_t>(c.bytes, 0), false};
    EXPECT_EQ(iconRgba(b, nullptr).has_value(), c.ok) << c.w << "x" << c.h << " " << c.bytes;
  }
  EXPECT_TRUE(iconBitmapSizeOk(1, 1));
  // Sizes are 64-bit here, and 2^32 by 1 is rejected.
  EXPECT_FALSE(iconBitmapSizeOk(1LL << 32, 1));
}

TEST(IconPixels, MonochromeRowsFollowTheirPadding) {
  // Stride is the width in bits rounded up to the padding, given in bytes. With 16-bit padding, 10
  // bits give 2 and 17 give 4; with 32-bit padding, 33 give 8. A padding of 12 gives 0, as does a
  // width of 0.
  EXPECT_EQ(monochromeStride(10, 16), 2u);
  EXPECT_EQ(monochromeStride(17, 16), 4u);
  EXPECT_EQ(monochromeStride(10, 32), 4u);
  EXPECT_EQ(monochromeStride(33, 32), 8u);
  EXPECT_EQ(monochromeStride(0, 32), 0u);
  EXPECT_EQ(monochromeStride(8, 12), 0u);

  // 10 pixels wide, rows padded to 16 bits: bit 1 is white (transparent).
  std::vector<uint8_t> bits = {0b10000000, 0b01000000,   // row 0: pixels 0 and 9 white
                               0b00000000, 0b00000000};  // row 1: all black
  // Following the stride that monochromeStride(10, 16) gives, the 2 here is the row stride in
  // bytes.
  BitmapPixels top = monochromePixels(bits, 10, 2, 2, false);
  ASSERT_EQ(top.width, 10);
  auto at = [](const BitmapPixels& b, int x, int y) {
    // Reads the blue byte of pixel x,y, which is 255 for a white pixel and 0 for a black one.
    return b.bgra[(size_t(y) * b.width + x) * 4];
  };
  EXPECT_EQ(at(top, 0, 0), 255);
  EXPECT_EQ(at(top, 1, 0), 0);
  EXPECT_EQ(at(top, 9, 0), 255);
  EXPECT_EQ(at(top, 9, 1), 0);
  // Read as bottom-up, the all-black second row of bits becomes the top row.
  BitmapPixels flipped = monochromePixels(bits, 10, 2, 2, true);
  EXPECT_EQ(at(flipped, 0, 0), 0);
  EXPECT_EQ(at(flipped, 0, 1), 255);

  // As a mask of a 10x2 icon without alpha.
  BitmapPixels colour{10, 2, std::vector<uint8_t>(10 * 2 * 4, 9), false};
  for (size_t i = 3; i < colour.bgra.size(); i += 4) colour.bgra[i] = 0;
  auto img = iconRgba(colour, &top);
  ASSERT_TRUE(img);
  EXPECT_EQ(alphas(*img)[0], 0);
  EXPECT_EQ(alphas(*img)[1], 255);
  EXPECT_EQ(alphas(*img)[9], 0);

  // Three bytes cannot hold two rows of 2 bytes, and 17 pixels need more than 2 bytes a row.
  EXPECT_EQ(monochromePixels(std::span(bits).first(3), 10, 2, 2, false).width, 0);  // too few bytes
  EXPECT_EQ(monochromePixels(bits, 17, 2, 2, false).width, 0);  // stride too narrow
  EXPECT_EQ(monochromePixels(bits, 10, 0, 2, false).width, 0);
}

// Some pixels carry colour under alpha 0 or 128, so the decoded bytes match only if the encoder
// keeps straight RGBA.
TEST(IconPng, RoundTripsThroughADecoder) {
  RgbaImage img{
      3, 2, {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}};
  std::string png = pngFromRgba(img);
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  int w = 0, h = 0, n = 0;
  // Asking for 4 channels makes stb_image return RGBA whatever colour type the PNG uses, so the
  // bytes compare directly.
  unsigned char* px = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(png.data()),
                                            int(png.size()), &w, &h, &n, 4);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(std::vector<uint8_t>(px, px + 24), img.rgba);
  stbi_image_free(px);

  // An empty image and a buffer one byte short of 3*2*4 both give an empty string instead of a
  // PNG.
  EXPECT_TRUE(pngFromRgba(RgbaImage{}).empty());
  EXPECT_TRUE(pngFromRgba(RgbaImage{3, 2, std::vector<uint8_t>(23)}).empty());
}

}  // namespace
}  // namespace os::win
