/*
 * Checks how the Linux tray turns pictures into icons. decodePicture reads PNG data into an
 * RgbaPicture, scaledPicture resizes it, and argbPixmap reorders each pixel into the ARGB byte
 * order of icon pixmaps. trayPixmaps chains these steps for each size in kTrayIconSizes. Test
 * pictures are built with the PNG encoder from the Windows side, so decoded pixels can be compared
 * with known bytes. Malformed input at any step gives an empty result, and a last test covers
 * escapeMarkup for notification bodies.
 */
#include "os/linux/tray_pictures.h"

#include <gtest/gtest.h>

#include "os/linux/notification_markup.h"
#include "os/windows/parse/png_encode.h"

namespace {

using os::lnx::RgbaPicture;

// Encodes w×h RGBA bytes as PNG; rgba must hold w*h*4 bytes.
std::string pngOf(int w, int h, const std::vector<uint8_t>& rgba) {
  return os::win::pngFromRgba({w, h, rgba});
}

// Repeats one RGBA pixel w*h times; for example, 2×2 gives 16 bytes.
std::vector<uint8_t> solid(int w, int h, std::array<uint8_t, 4> px) {
  std::vector<uint8_t> out;
  for (int i = 0; i < w * h; ++i) out.insert(out.end(), px.begin(), px.end());
  return out;
}

TEST(TrayPictures, ArgbIsAlphaRedGreenBlueMostSignificantFirst) {
  // Each pixel moves its alpha byte to the front: RGBA 11 22 33 44 becomes 44 11 22 33.
  RgbaPicture p{2, 1, {0x11, 0x22, 0x33, 0x44, 0xAA, 0xBB, 0xCC, 0xFF}};
  const auto px = os::lnx::argbPixmap(p);
  EXPECT_EQ(px.width, 2);
  EXPECT_EQ(px.height, 1);
  EXPECT_EQ(px.argb, (std::vector<uint8_t>{0x44, 0x11, 0x22, 0x33, 0xFF, 0xAA, 0xBB, 0xCC}));
}

TEST(TrayPictures, MalformedPicturesGiveNothing) {
  // A 2×2 picture needs 16 bytes, so 15 bytes gives nothing; the scaled cases fail on 12 bytes and
  // on a target size of 0.
  EXPECT_TRUE(os::lnx::argbPixmap({2, 2, std::vector<uint8_t>(15)}).argb.empty());
  EXPECT_TRUE(os::lnx::argbPixmap({0, 0, {}}).argb.empty());
  EXPECT_EQ(os::lnx::scaledPicture({2, 2, std::vector<uint8_t>(12)}, 16).width, 0);
  EXPECT_EQ(os::lnx::scaledPicture({2, 2, std::vector<uint8_t>(16)}, 0).width, 0);
  EXPECT_FALSE(os::lnx::decodePicture(""));
  EXPECT_FALSE(os::lnx::decodePicture("not a picture at all"));
  // A valid PNG signature followed by broken data must give no pixmaps rather than partial ones.
  EXPECT_TRUE(os::lnx::trayPixmaps("\x89PNG\r\n\x1a\n truncated", os::lnx::kTrayIconSizes).empty());
}

TEST(TrayPictures, PngDecodesToItsPixels) {
  // The last pixel has alpha 0 but colour 9, 8, 7; the exact comparison shows that decoding keeps
  // the colour of transparent pixels.
  const std::vector<uint8_t> rgba = {1, 2, 3, 4, 250, 251, 252, 253, 9, 8, 7, 0};
  auto p = os::lnx::decodePicture(pngOf(3, 1, rgba));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->width, 3);
  EXPECT_EQ(p->height, 1);
  EXPECT_EQ(p->rgba, rgba);
}

// A 256×256 solid picture is scaled to every tray size. Alpha must stay exactly 0xFF, and each
// colour byte may differ by at most 1 for rounding.
TEST(TrayPictures, EverySizeIsMadeAndKeepsTheColour) {
  const std::array<uint8_t, 4> colour = {0x10, 0x80, 0xE0, 0xFF};
  const auto pixmaps =
      os::lnx::trayPixmaps(pngOf(256, 256, solid(256, 256, colour)), os::lnx::kTrayIconSizes);
  ASSERT_EQ(pixmaps.size(), std::size(os::lnx::kTrayIconSizes));
  for (size_t i = 0; i < pixmaps.size(); ++i) {
    const int size = os::lnx::kTrayIconSizes[i];
    SCOPED_TRACE(size);
    EXPECT_EQ(pixmaps[i].width, size);
    EXPECT_EQ(pixmaps[i].height, size);
    ASSERT_EQ(pixmaps[i].argb.size(), size_t(size * size * 4));
    for (size_t b = 0; b < pixmaps[i].argb.size(); b += 4) {
      ASSERT_EQ(pixmaps[i].argb[b], 0xFF);
      ASSERT_NEAR(pixmaps[i].argb[b + 1], 0x10, 1);
      ASSERT_NEAR(pixmaps[i].argb[b + 2], 0x80, 1);
      ASSERT_NEAR(pixmaps[i].argb[b + 3], 0xE0, 1);
    }
  }
}

TEST(TrayPictures, TransparentSurroundDoesNotDarkenTheEdges) {
  // A white square in a fully transparent black frame: scaled down, the pixels that
  // mix both must stay white in colour, only less opaque.
  RgbaPicture p{8, 8, solid(8, 8, {0, 0, 0, 0})};
  // Fills the centre 4×4 block (x and y from 2 to 5) of the 8×8 frame with opaque white.
  for (int y = 2; y < 6; ++y)
    for (int x = 2; x < 6; ++x)
      for (int c = 0; c < 4; ++c) p.rgba[(y * 8 + x) * 4 + c] = 0xFF;
  // The square shrinks to 3×3, so every output pixel averages part of the frame and part of the
  // white block.
  const auto small = os::lnx::scaledPicture(p, 3);
  ASSERT_EQ(small.width, 3);
  bool sawPartial = false;
  for (size_t i = 0; i < small.rgba.size(); i += 4) {
    const uint8_t a = small.rgba[i + 3];
    if (a == 0) continue;
    // sawPartial makes sure some pixel really mixes both regions; without one, the colour check
    // below would prove nothing.
    if (a < 0xFF) sawPartial = true;
    // Colour must be weighted by alpha when averaged; otherwise the transparent black around the
    // square would pull the red value of edge pixels well below white.
    EXPECT_GE(small.rgba[i], 0xF0) << "pixel " << i / 4 << " alpha " << int(a);
  }
  EXPECT_TRUE(sawPartial);
}

TEST(TrayPictures, WidePicturesKeepTheirShape) {
  // The longer side becomes 16 and the shorter side keeps the 2:1 ratio, giving 16×8.
  const auto p = os::lnx::scaledPicture({64, 32, solid(64, 32, {1, 2, 3, 255})}, 16);
  EXPECT_EQ(p.width, 16);
  EXPECT_EQ(p.height, 8);
  EXPECT_EQ(p.rgba.size(), size_t(16 * 8 * 4));
}

// Only &, < and > are escaped, quotes are left alone, and text that is already escaped is escaped
// again.
TEST(TrayNoticeText, MarkupCharactersAreEscaped) {
  const struct {
    const char* text;
    const char* escaped;
  } cases[] = {
      {"R&D <beta>", "R&amp;D &lt;beta&gt;"},
      {"&amp;", "&amp;amp;"},
      {"plain \"quoted\" 'text'", "plain \"quoted\" 'text'"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(os::lnx::escapeMarkup(c.text), c.escaped) << c.text;
}

}  // namespace
