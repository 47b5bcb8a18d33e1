// The page's theme: the wallpaper's corner colour made readable, and a cache that follows
// the mode, the file and the setting.
#include "shell/theme.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fakes/manual_clock.h"
#include "os/windows/parse/png_encode.h"

namespace {

using shell::Rgb;

double contrastWith(double text, const Rgb& bg) {
  const double l = shell::luminance(bg);
  return (std::max(text, l) + 0.05) / (std::min(text, l) + 0.05);
}

// A w × h picture whose lower-right sampled region (lower 60 %, right 40 %) is corner and
// the rest other, so that an average over the wrong region shows.
std::string twoColourPng(int w, int h, uint32_t corner, uint32_t other) {
  os::win::RgbaImage img;
  img.width = w;
  img.height = h;
  img.rgba.resize(size_t(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t c = (y >= h * 4 / 10 && x >= w * 6 / 10) ? corner : other;
      uint8_t* p = &img.rgba[(size_t(y) * w + x) * 4];
      p[0] = uint8_t(c >> 16), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c), p[3] = 255;
    }
  return os::win::pngFromRgba(img);
}

// The smallest GIF: one red pixel.
constexpr char kRedGifBytes[] =
    "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00"
    ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;";
const std::string kRedGif(kRedGifBytes, sizeof kRedGifBytes - 1);

// A PNG header announcing width × height and nothing else.
std::string pngHeader(uint32_t width, uint32_t height) {
  std::string s("\x89PNG\r\n\x1a\n", 8);
  auto be32 = [&](uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) s += char((v >> shift) & 0xff);
  };
  be32(13);
  s += "IHDR";
  be32(width);
  be32(height);
  s += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
  be32(0);                                      // CRC (not checked by the decoder)
  return s;
}

TEST(ThemeColours, LuminanceContrastAndCssFollowTheirDefinitions) {
  EXPECT_DOUBLE_EQ(shell::luminance({1, 1, 1}), 1.0);
  EXPECT_DOUBLE_EQ(shell::luminance({0, 0, 0}), 0.0);
  EXPECT_NEAR(shell::luminance({0.5, 0.5, 0.5}), 0.2140, 1e-4);
  // Green weighs most, blue least.
  EXPECT_GT(shell::luminance({0, 1, 0}), shell::luminance({1, 0, 0}));
  EXPECT_GT(shell::luminance({1, 0, 0}), shell::luminance({0, 0, 1}));

  struct Case {
    Rgb c;
    const char* css;
  } cases[] = {
      {{1, 0.5, 0}, "rgb(255,128,0)"},
      {{0, 0, 0}, "rgb(0,0,0)"},
      {{1.2, -0.1, 0.999}, "rgb(255,0,255)"},  // clamped, then rounded
      {{0.1, 0.2, 0.3}, "rgb(26,51,77)"},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::cssColor(c.c), c.css);
}

TEST(ThemeColours, TheBackgroundReachesAContrastOfTenAndNoMore) {
  struct Case {
    bool dark;
    Rgb colour;
  } cases[] = {
      {true, {1, 1, 1}},   {true, {0.2, 0.5, 0.9}}, {true, {0, 0, 0}},
      {false, {0, 0, 0}},  {false, {0.8, 0.1, 0.1}}, {false, {1, 1, 1}},
  };
  for (const auto& c : cases) {
    const Rgb bg = shell::readableBackground(c.dark, c.colour);
    const double text = c.dark ? 1.0 : 0.0;
    EXPECT_GE(contrastWith(text, bg), 10.0) << c.dark << " " << shell::cssColor(c.colour);
    // The first factor that reaches it: one step less (0.02) would not, unless 0.55 did.
    const double e = c.colour.r == (c.dark ? 0.0 : 1.0)
                         ? 0.55
                         : (bg.r - c.colour.r) / ((c.dark ? 0.0 : 1.0) - c.colour.r);
    if (e > 0.56) {
      const double less = e - 0.02;
      const double t = c.dark ? 0.0 : 1.0;
      const Rgb before{c.colour.r + (t - c.colour.r) * less, c.colour.g + (t - c.colour.g) * less,
                       c.colour.b + (t - c.colour.b) * less};
      EXPECT_LT(contrastWith(text, before), 10.0) << shell::cssColor(c.colour);
    }
  }
  // A white wallpaper in dark mode stays a tint, not black; a black one in light mode is light.
  EXPECT_GT(shell::readableBackground(true, {1, 1, 1}).r, 0.0);
  EXPECT_GE(shell::luminance(shell::readableBackground(false, {0, 0, 0})), 0.45);
}

TEST(ThemeColours, CardsAreLiftedInDarkModeAndLoweredInLightWithinRange) {
  EXPECT_EQ(shell::cssColor(shell::cardColor(true, {0.1, 0.98, 0.5})),
            shell::cssColor({0.16, 1.0, 0.56}));
  EXPECT_EQ(shell::cssColor(shell::cardColor(false, {0.9, 0.02, 0.5})),
            shell::cssColor({0.855, 0.0, 0.455}));
}

TEST(WallpaperColour, AveragesOnlyTheLowerRightRegion) {
  struct Case {
    int w, h;
  } sizes[] = {{10, 10}, {7, 3}, {300, 200}, {1, 1}};
  for (const auto& s : sizes) {
    auto c = shell::imageColor(twoColourPng(s.w, s.h, 0x0000ff, 0xff0000));
    ASSERT_TRUE(c) << s.w << "x" << s.h;
    EXPECT_DOUBLE_EQ(c->r, 0.0) << s.w << "x" << s.h;
    EXPECT_DOUBLE_EQ(c->b, 1.0) << s.w << "x" << s.h;
  }
  // Mixed colours average channel by channel, at 16-bit precision.
  os::win::RgbaImage img{2, 1, {0, 0, 0, 255, 255, 255, 51, 255}};
  // 2 × 1: the region starts at column 1 (2 × 6 / 10), so only the second pixel counts.
  auto one = shell::imageColor(os::win::pngFromRgba(img));
  ASSERT_TRUE(one);
  EXPECT_DOUBLE_EQ(one->b, 51 * 257 / 65535.0);
}

TEST(WallpaperColour, ReadsGifAndRefusesWhatItCannotOrShouldNotDecode) {
  auto red = shell::imageColor(kRedGif);
  ASSERT_TRUE(red);
  EXPECT_DOUBLE_EQ(red->r, 1.0);
  EXPECT_DOUBLE_EQ(red->g, 0.0);

  EXPECT_FALSE(shell::imageColor(""));
  EXPECT_FALSE(shell::imageColor("not a picture at all"));
  EXPECT_FALSE(shell::imageColor(twoColourPng(4, 4, 0, 0).substr(0, 40)));  // cut short
  // Over 40 megapixels: refused from the header, before any memory is taken.
  EXPECT_FALSE(shell::imageColor(pngHeader(8000, 6000)));
  EXPECT_FALSE(shell::wallpaperColor("/no/such/wallpaper.png"));
}

class FakeAppearance final : public os::Appearance {
 public:
  std::optional<bool> mode = false;
  std::string path;
  int wallpaperAsked = 0;
  std::optional<bool> dark() override { return mode; }
  std::string wallpaperPath(bool) override {
    ++wallpaperAsked;
    return path;
  }
};

struct ThemeCacheTest : ::testing::Test {
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("qv-theme-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
       ::testing::UnitTest::GetInstance()->current_test_info()->name());
  FakeAppearance appearance;
  fakes::ManualClock clock;
  shell::ThemeCache cache{appearance, clock};

  ThemeCacheTest() {
    std::filesystem::create_directories(folder);
    appearance.path = (folder / "wall.png").string();
  }
  ~ThemeCacheTest() override { std::filesystem::remove_all(folder); }

  void paint(uint32_t colour, std::filesystem::file_time_type when) {
    std::ofstream(appearance.path, std::ios::binary) << twoColourPng(20, 20, colour, colour);
    std::filesystem::last_write_time(appearance.path, when);
  }
};

TEST_F(ThemeCacheTest, WithoutMatchingOnlyTheModeIsGiven) {
  paint(0xffffff, std::filesystem::file_time_type::clock::now());
  appearance.mode = true;
  shell::Theme t = cache.current(false);
  EXPECT_EQ(t.Dark, true);
  EXPECT_EQ(t.Background, "");
  EXPECT_EQ(t.Card, "");
  EXPECT_EQ(appearance.wallpaperAsked, 0);
  EXPECT_EQ(shell::toJson(t), (util::json{{"dark", true}, {"background", ""}, {"card", ""}}));
  // A desktop that does not say gives no mode, and no tint: the text colour is unknown.
  appearance.mode.reset();
  t = cache.current(true);
  EXPECT_FALSE(t.Dark);
  EXPECT_EQ(t.Background, "");
  EXPECT_TRUE(shell::toJson(t)["dark"].is_null());
}

TEST_F(ThemeCacheTest, FollowsTheFileTheModeAndTheHour) {
  const auto t0 = std::filesystem::file_time_type::clock::now() - std::chrono::hours(5);
  paint(0xffffff, t0);
  appearance.mode = true;
  const shell::Theme white = cache.current(true);
  ASSERT_NE(white.Background, "");
  EXPECT_EQ(white.Background, shell::cssColor(shell::readableBackground(true, {1, 1, 1})));
  EXPECT_NE(white.Card, white.Background);

  // Same key: the cached theme, even though the file's bytes changed under the same time.
  paint(0x0000ff, t0);
  EXPECT_EQ(cache.current(true).Background, white.Background);
  // A new modification time is seen on the next call, without waiting an hour.
  paint(0x0000ff, t0 + std::chrono::seconds(1));
  const shell::Theme blue = cache.current(true);
  EXPECT_EQ(blue.Background, shell::cssColor(shell::readableBackground(true, {0, 0, 1})));

  // After an hour the same key is worked out again.
  paint(0x00ff00, t0 + std::chrono::seconds(1));
  clock.advance(std::chrono::minutes(59));
  EXPECT_EQ(cache.current(true).Background, blue.Background);
  clock.advance(std::chrono::minutes(1));
  EXPECT_EQ(cache.current(true).Background,
            shell::cssColor(shell::readableBackground(true, {0, 1, 0})));

  // Light mode changes the key and the direction of the mix.
  appearance.mode = false;
  const shell::Theme light = cache.current(true);
  EXPECT_EQ(light.Dark, false);
  EXPECT_EQ(light.Background, shell::cssColor(shell::readableBackground(false, {0, 1, 0})));
  // A wallpaper that can't be decoded: no colours, and no failure.
  std::ofstream(appearance.path, std::ios::binary) << "garbage";
  std::filesystem::last_write_time(appearance.path, t0 + std::chrono::seconds(9));
  EXPECT_EQ(cache.current(true).Background, "");
}

}  // namespace
