/*
 * Wallpaper bytes are decoded and sampled by imageColor, mixed toward black or white by
 * readableBackground, lifted or lowered for cards, and then formatted as CSS. ThemeCache keys its
 * result on mode, wallpaper path and modification time. currentTheme keeps one cache for the
 * process.
 */
#include "shell/theme.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_GIF
#define STBI_NO_STDIO
#include <stb/stb_image.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "util/strings.h"

namespace shell {

namespace {

constexpr long long kMaxPixels = 40'000'000;
constexpr int kSamplesAcross = 60;
constexpr double kWantedContrast = 10.0;
constexpr auto kKeepFor = std::chrono::hours(1);
// Wallpapers are a few megabytes; anything far larger is not one to decode on a request.
constexpr std::uintmax_t kMaxFileBytes = 256u << 20;

// This is the WCAG contrast ratio of two luminances; white on black gives 1.05 / 0.05 = 21.
double contrast(double a, double b) {
  const double lighter = std::max(a, b), darker = std::min(a, b);
  return (lighter + 0.05) / (darker + 0.05);
}

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// Building the path from a u8string makes the bytes read as UTF-8 on every platform.
std::filesystem::path pathOf(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// Nanoseconds of the file's modification time; 0 when it can't be read.
long long modifiedNanos(const std::string& path) {
  std::error_code ec;
  auto t = std::filesystem::last_write_time(pathOf(path), ec);
  if (ec) return 0;
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

}  // namespace

util::json toJson(const Theme& t) {
  util::json j = util::json::object();
  j["dark"] = t.Dark ? util::json(*t.Dark) : util::json(nullptr);
  j["background"] = t.Background;
  j["card"] = t.Card;
  return j;
}

std::optional<Rgb> imageColor(std::string_view encoded) {
  // The length check exists because stb takes the length as an int.
  if (encoded.empty() || encoded.size() > size_t(INT32_MAX)) return std::nullopt;
  const auto* bytes = reinterpret_cast<const stbi_uc*>(encoded.data());
  const int len = int(encoded.size());
  int w = 0, h = 0, channels = 0;
  // The header first: a huge picture is refused before any memory is taken for it.
  if (!stbi_info_from_memory(bytes, len, &w, &h, &channels)) return std::nullopt;
  // The product is taken as long long so it cannot overflow int; 8000 × 6000 = 48 M is refused.
  if (w <= 0 || h <= 0 || (long long)w * h > kMaxPixels) return std::nullopt;
  // Asking for 3 channels makes every pixel 3 bytes of RGB, whatever the source format. The
  // unique_ptr frees the pixels on every return.
  std::unique_ptr<stbi_uc, void (*)(void*)> px(stbi_load_from_memory(bytes, len, &w, &h, &channels, 3),
                                               stbi_image_free);
  if (!px) return std::nullopt;

  // For 1920 × 1080: the first row is 432 and the first column is 1152. The row step is 648/60 →
  // 10 and the column step is 768/60 → 12, which gives 65 × 64 samples.
  const int firstRow = h * 4 / 10, firstCol = w * 6 / 10;
  // The max keeps small pictures stepping; 30 px tall gives 18/60 = 0, which becomes 1.
  const int rowStep = std::max(1, (h - firstRow) / kSamplesAcross);
  const int colStep = std::max(1, (w - firstCol) / kSamplesAcross);
  double r = 0, g = 0, b = 0;
  long long n = 0;
  for (int y = firstRow; y < h; y += rowStep) {
    for (int x = firstCol; x < w; x += colStep) {
      const stbi_uc* p = px.get() + (size_t(y) * size_t(w) + size_t(x)) * 3;
      // As 16-bit channels: an 8-bit value v is v × 257 of 65535.
      r += p[0] * 257 / 65535.0;
      g += p[1] * 257 / 65535.0;
      b += p[2] * 257 / 65535.0;
      ++n;
    }
  }
  if (n == 0) return std::nullopt;
  return Rgb{r / n, g / n, b / n};
}

std::optional<Rgb> wallpaperColor(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(pathOf(path), ec);
  if (ec || size == 0 || size > kMaxFileBytes) return std::nullopt;
  std::ifstream in(pathOf(path), std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes(size, '\0');
  if (!in.read(bytes.data(), std::streamsize(size))) return std::nullopt;
  return imageColor(bytes);
}

double luminance(const Rgb& c) {
  auto linear = [](double v) {
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

// For example, dark mode and grey 0.5: e = 0.55 gives 0.225, whose luminance is about 0.041, so
// the contrast is about 11.5 and the first step is returned. If no step reaches 10, the pure
// target is returned.
Rgb readableBackground(bool dark, const Rgb& c) {
  const Rgb target = dark ? Rgb{0, 0, 0} : Rgb{1, 1, 1};
  const double text = dark ? 1.0 : 0.0;  // white text on dark, black text on light
  // Whole steps of 0.02 from 0.55 to 1.0, counted so that rounding can't skip the last.
  for (int i = 0; i <= 22; ++i) {
    const double e = 0.55 + 0.02 * i;
    const Rgb mixed{c.r + (target.r - c.r) * e, c.g + (target.g - c.g) * e,
                    c.b + (target.b - c.b) * e};
    if (contrast(text, luminance(mixed)) >= kWantedContrast) return mixed;
  }
  return target;
}

Rgb cardColor(bool dark, const Rgb& bg) {
  // The dark background 0.225 becomes 0.285, which is rgb(73,73,73).
  const double d = dark ? 0.06 : -0.045;
  return {clamp01(bg.r + d), clamp01(bg.g + d), clamp01(bg.b + d)};
}

std::string cssColor(const Rgb& c) {
  // Clamped values are never negative, so + 0.5 then truncation rounds half up; 0.225 gives 57.
  auto channel = [](double v) { return int(clamp01(v) * 255 + 0.5); };
  return util::format("rgb(%d,%d,%d)", channel(c.r), channel(c.g), channel(c.b));
}

// mu_ is held through the decode, so concurrent requests do not decode twice.
Theme ThemeCache::current(bool matchWallpaper) {
  std::lock_guard lock(mu_);
  const std::optional<bool> dark = appearance_.dark();
  const std::string path =
      matchWallpaper && dark ? appearance_.wallpaperPath(*dark) : std::string();
  const long long modified = path.empty() ? 0 : modifiedNanos(path);
  const std::string key = util::format("%s|%s|%lld", dark ? (*dark ? "true" : "false") : "none",
                                       path.c_str(), modified);
  const util::MonoTime now = clock_.monotonic();
  if (madeAt_ && key == key_ && now - *madeAt_ < kKeepFor) return theme_;

  Theme t;
  t.Dark = dark;
  // Without the mode the text's colour is unknown (the page follows the browser), so a
  // tint could make it unreadable: none then.
  if (!path.empty() && dark) {
    if (auto colour = wallpaperColor(path)) {
      const Rgb bg = readableBackground(*dark, *colour);
      t.Background = cssColor(bg);
      t.Card = cssColor(cardColor(*dark, bg));
    }
  }
  // A wallpaper that fails to decode is cached too, as a theme without colours, until the key
  // changes or the hour passes.
  key_ = key;
  madeAt_ = now;
  theme_ = t;
  return t;
}

namespace {

// Without a desktop to ask: no mode, no wallpaper.
class NoAppearance final : public os::Appearance {
 public:
  std::optional<bool> dark() override { return std::nullopt; }
  std::string wallpaperPath(bool) override { return {}; }
};

}  // namespace

// Both statics are made once, on the first call, so the appearance passed on later calls is not
// used; a null on the first call fixes NoAppearance for good.
Theme currentTheme(os::Appearance* appearance, bool matchWallpaper) {
  static NoAppearance none;
  static ThemeCache cache(appearance ? *appearance : none, util::systemClock());
  return cache.current(matchWallpaper);
}

}  // namespace shell
