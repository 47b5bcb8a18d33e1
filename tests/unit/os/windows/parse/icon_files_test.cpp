// The program's icon files as built into the Windows executable: every size the shell
// asks for, drawn in the colour each tray form needs, each boosting form visibly
// different from its normal form.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> readIco(int id) {
  const std::string path = std::string(QUORVANE_FIXTURES) +
                           "/../../src/os/windows/resources/icon-" + std::to_string(id) + ".ico";
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

uint32_t le(const std::vector<uint8_t>& b, size_t off, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b.at(off + i);
  return v;
}

uint32_t be32(const std::vector<uint8_t>& b, size_t off) {
  return uint32_t(b.at(off)) << 24 | uint32_t(b.at(off + 1)) << 16 | uint32_t(b.at(off + 2)) << 8 |
         b.at(off + 3);
}

// One image of an .ico file: a PNG (size only) or a 32-bit bitmap with straight RGBA
// pixels, top row first.
struct Image {
  int size = 0;
  bool png = false;
  std::vector<uint8_t> rgba;
  const uint8_t* at(int x, int y) const { return &rgba[size_t(y * size + x) * 4]; }
};

std::vector<Image> images(const std::vector<uint8_t>& ico) {
  std::vector<Image> out;
  if (ico.size() < 6 || le(ico, 0, 2) != 0 || le(ico, 2, 2) != 1) return out;
  const uint32_t count = le(ico, 4, 2);
  for (uint32_t i = 0; i < count; ++i) {
    const size_t e = 6 + 16 * size_t(i);
    Image img;
    const int w = ico.at(e) == 0 ? 256 : ico.at(e);
    const int h = ico.at(e + 1) == 0 ? 256 : ico.at(e + 1);
    const uint32_t length = le(ico, e + 8, 4), offset = le(ico, e + 12, 4);
    EXPECT_EQ(w, h) << "entry " << i;
    EXPECT_LE(size_t(offset) + length, ico.size()) << "entry " << i;
    img.size = w;
    if (ico.at(offset) == 0x89 && ico.at(offset + 1) == 'P') {
      img.png = true;
      EXPECT_EQ(be32(ico, offset + 16), uint32_t(w)) << "PNG width of entry " << i;
      EXPECT_EQ(be32(ico, offset + 20), uint32_t(h)) << "PNG height of entry " << i;
    } else {
      EXPECT_EQ(le(ico, offset, 4), 40u);
      EXPECT_EQ(int(le(ico, offset + 4, 4)), w);
      EXPECT_EQ(int(le(ico, offset + 8, 4)), 2 * h) << "colour and mask";
      EXPECT_EQ(le(ico, offset + 14, 2), 32u) << "bits per pixel";
      img.rgba.resize(size_t(w) * h * 4);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const size_t src = offset + 40 + (size_t(h - 1 - y) * w + x) * 4;  // rows bottom up, BGRA
          uint8_t* dst = &img.rgba[(size_t(y) * w + x) * 4];
          dst[0] = ico.at(src + 2), dst[1] = ico.at(src + 1), dst[2] = ico.at(src),
          dst[3] = ico.at(src + 3);
        }
    }
    out.push_back(std::move(img));
  }
  return out;
}

std::set<int> sizesOf(const std::vector<Image>& imgs) {
  std::set<int> s;
  for (const auto& i : imgs) s.insert(i.size);
  return s;
}

// Pixels at least half covered in the square from fraction `from` of the size to the
// corner, where the boosting forms put their dot.
int coveredInLowerRight(const Image& img, double from) {
  int n = 0;
  const int start = int(from * img.size);
  for (int y = start; y < img.size; ++y)
    for (int x = start; x < img.size; ++x) n += img.at(x, y)[3] >= 128;
  return n;
}

TEST(IconFiles, EverySizeTheShellAsksFor) {
  const std::set<int> small = {16, 20, 24, 32, 40, 48, 64};
  std::set<int> large = small;
  large.insert({128, 256});
  for (int id = 1; id <= 6; ++id) {
    const auto ico = readIco(id);
    ASSERT_FALSE(ico.empty()) << "icon-" << id << ".ico is missing";
    const auto imgs = images(ico);
    EXPECT_EQ(sizesOf(imgs), id <= 2 ? large : small) << "icon " << id;
    for (const auto& img : imgs)
      EXPECT_EQ(img.png, img.size == 256) << "icon " << id << " at " << img.size;
  }
}

TEST(IconFiles, TrayOutlinesAreOneColourForTheirTaskbar) {
  struct Case {
    int id;
    uint8_t value;  // red, green and blue of every visible pixel
  };
  for (const Case c : {Case{3, 255}, Case{4, 255}, Case{5, 0}, Case{6, 0}}) {
    for (const auto& img : images(readIco(c.id))) {
      int visible = 0, wrong = 0;
      for (size_t p = 0; p < img.rgba.size(); p += 4) {
        if (img.rgba[p + 3] == 0) continue;
        ++visible;
        wrong += img.rgba[p] != c.value || img.rgba[p + 1] != c.value || img.rgba[p + 2] != c.value;
      }
      EXPECT_EQ(wrong, 0) << "icon " << c.id << " at " << img.size;
      // A drawing, not an empty or a filled square: the outline covers part of it.
      EXPECT_GT(visible, img.size * img.size / 8) << "icon " << c.id << " at " << img.size;
      EXPECT_LT(visible, img.size * img.size * 3 / 4) << "icon " << c.id << " at " << img.size;
      // Transparent corners, so it sits on any taskbar colour.
      EXPECT_EQ(img.at(0, 0)[3], 0) << "icon " << c.id << " at " << img.size;
    }
  }
}

TEST(IconFiles, BoostingFormsCarryTheirDot) {
  for (auto [normal, boosting] : {std::pair{3, 4}, std::pair{5, 6}}) {
    const auto a = images(readIco(normal)), b = images(readIco(boosting));
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
      const int plain = coveredInLowerRight(a[i], 0.7), dotted = coveredInLowerRight(b[i], 0.7);
      EXPECT_GE(dotted, 3 * plain + a[i].size / 4)
          << "icons " << normal << "/" << boosting << " at " << a[i].size;
    }
  }
  // The colour application icon gets a green dot in its lower right corner.
  const auto plain = images(readIco(1)), dotted = images(readIco(2));
  ASSERT_EQ(plain.size(), dotted.size());
  for (size_t i = 0; i < plain.size(); ++i) {
    if (plain[i].png) continue;
    const int c = plain[i].size * 200 / 256;
    const uint8_t* p = plain[i].at(c, c);
    const uint8_t* d = dotted[i].at(c, c);
    EXPECT_TRUE(d[1] > d[0] + 60 && d[1] > d[2] + 40) << "no green dot at " << plain[i].size;
    EXPECT_FALSE(p[1] > p[0] + 60 && p[1] > p[2] + 40)
        << "a green dot without boosting at " << plain[i].size;
  }
}

}  // namespace
