// Version strings and icons of program files, read from the test program itself
// (which carries a version resource and the icon drawn by scripts/make-test-icon).
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>

#include "monitor/process_details.h"
#include "os/windows/factory.h"
#include "os/windows/text.h"
#include "support.h"
#include "util/paths.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {

using namespace os::win;

// GetSystemDirectoryW returns the length in wide characters without the terminating zero, so the
// view copies only the text. If the call fails it returns 0 and the result is just "\" + name.
std::string systemFile(const char* name) {
  wchar_t dir[MAX_PATH];
  const UINT n = GetSystemDirectoryW(dir, MAX_PATH);
  return narrow(std::wstring_view(dir, n)) + "\\" + name;
}

// Writes in binary mode, so no newlines are translated. The temporary stream closes the file at
// the end of the statement, before the test reads it.
void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(util::fsPath(path), std::ios::binary) << bytes;
}

// The expected fields come from this test program's own version resource. A field the resource
// lacks gives an empty string, not an error.
TEST(WinVersionStrings, FieldsOfThisProgram) {
  auto processes = makeProcesses();
  const std::string self = wintest::selfPath();
  EXPECT_EQ(processes->versionString(self, "FileDescription"), "Quorvane+ tests");
  EXPECT_EQ(processes->versionString(self, "CompanyName"), "Hollin");
  EXPECT_EQ(processes->versionString(self, "ProductName"), "Quorvane+");
  EXPECT_EQ(processes->versionString(self, "NoSuchField"), "");
}

// Covers three failures, each of which gives "": a file that exists but is not a program image, a
// path that does not exist, and an empty path.
TEST(WinVersionStrings, FilesWithoutAResource) {
  auto processes = makeProcesses();
  wintest::TempDir dir;
  const std::string plain = dir.path() + "\\plain.exe";
  writeFile(plain, "not a program");
  EXPECT_EQ(processes->versionString(plain, "FileDescription"), "");
  EXPECT_EQ(processes->versionString(dir.path() + "\\missing.exe", "FileDescription"), "");
  EXPECT_EQ(processes->versionString("", "FileDescription"), "");
}

// kernel32.dll is taken from the system directory. Where it carries no description the test is
// skipped rather than failed.
TEST(WinVersionStrings, ASystemLibrary) {
  auto processes = makeProcesses();
  const std::string kernel32 = systemFile("kernel32.dll");
  const std::string d = processes->versionString(kernel32, "FileDescription");
  if (d.empty()) GTEST_SKIP() << kernel32 << " carries no file description here";
  // Checks that no terminating zero from the resource data is carried into the returned text.
  EXPECT_EQ(d.find('\0'), std::string::npos);
  EXPECT_FALSE(processes->versionString(kernel32, "CompanyName").empty());
}

// friendlyName prefers the file description found at the path. With an empty path it falls back to
// the process name, dropping ".exe" and capitalising the first letter, so "notes.exe" becomes
// "Notes".
TEST(WinVersionStrings, FriendlyNameOfThisProgram) {
  auto processes = makeProcesses();
  monitor::ProcessDetails details(*processes);
  EXPECT_EQ(details.friendlyName("windows_tests.exe", wintest::selfPath()), "Quorvane+ tests");
  // Without a description the file name is shown, extension removed.
  EXPECT_EQ(details.friendlyName("notes.exe", ""), "Notes");
}

// Decoded image stored as RGBA, row by row, four bytes per pixel. at(x, y) starts at byte (y *
// width + x) * 4; on a width of 64, pixel (32, 10) starts at (10 * 64 + 32) * 4 = 2688.
struct Decoded {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  const uint8_t* at(int x, int y) const { return &rgba[(size_t(y) * width + x) * 4]; }
};

// stb is asked for exactly 4 channels whatever the PNG stores. Its buffer is copied into the
// vector and then freed with stbi_image_free. On failure the result is empty with width and height
// 0, so the size assertions stop the test before any pixel is read.
Decoded decodePng(const std::string& png) {
  Decoded d;
  int channels = 0;
  unsigned char* px = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(png.data()),
                                            int(png.size()), &d.width, &d.height, &channels, 4);
  if (!px) return {};
  d.rgba.assign(px, px + size_t(d.width) * d.height * 4);
  stbi_image_free(px);
  return d;
}

// The channels are widened to int, so a mismatch prints numbers instead of raw characters.
void expectPixel(const Decoded& img, int x, int y, std::array<int, 4> want) {
  const uint8_t* p = img.at(x, y);
  EXPECT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}), want) << "pixel " << x << "," << y;
}

TEST(WinIcons, IconOfThisProgram) {
  auto processes = makeProcesses();
  const auto png = processes->iconPNG(wintest::selfPath());
  ASSERT_TRUE(png.has_value());
  // 33 bytes is the smallest a PNG can be up to its first chunk: the 8-byte signature plus an IHDR
  // chunk of 4 length + 4 type + 13 data + 4 CRC bytes.
  ASSERT_GT(png->size(), 33u);
  EXPECT_EQ(png->substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  // The first chunk's type follows the 8-byte signature and its 4-byte length field, so it sits at
  // offset 12.
  EXPECT_EQ(png->substr(12, 4), "IHDR");
  const Decoded img = decodePng(*png);
  ASSERT_EQ(img.width, 64);
  ASSERT_EQ(img.height, 64);
  // The drawing: transparent corners, a blue disk, a white centre (scripts/make-test-icon).
  for (auto [x, y] : {std::pair{0, 0}, {63, 0}, {0, 63}, {63, 63}})
    EXPECT_EQ(img.at(x, y)[3], 0) << x << "," << y;
  expectPixel(img, 32, 32, {255, 255, 255, 255});
  // These three points lie 22 pixels above, left of and below the centre, and must all have the
  // same opaque colour.
  expectPixel(img, 32, 10, {0x1F, 0x8A, 0xC9, 255});
  expectPixel(img, 10, 32, {0x1F, 0x8A, 0xC9, 255});
  expectPixel(img, 32, 54, {0x1F, 0x8A, 0xC9, 255});
}

// iconPNG answers with an empty optional, not an empty string, for a non-program file, a missing
// file and an empty path.
TEST(WinIcons, FilesWithoutAnIcon) {
  auto processes = makeProcesses();
  wintest::TempDir dir;
  const std::string plain = dir.path() + "\\plain.exe";
  writeFile(plain, "not a program");
  EXPECT_FALSE(processes->iconPNG(plain).has_value());
  EXPECT_FALSE(processes->iconPNG(dir.path() + "\\missing.exe").has_value());
  EXPECT_FALSE(processes->iconPNG("").has_value());
}

}  // namespace
