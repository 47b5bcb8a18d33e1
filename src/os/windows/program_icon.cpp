// A program's icon as PNG: the icon is extracted at 64 x 64, its bitmaps read as
// 32-bit pixels and turned into straight RGBA with the alpha rules of icon_pixels.
#include <windows.h>

#include <vector>

#include "os/windows/late_bound.h"
#include "os/windows/parse/icon_pixels.h"
#include "os/windows/parse/png_encode.h"
#include "os/windows/process_queries.h"
#include "os/windows/text.h"

namespace os::win {

namespace {

constexpr int kIconSize = 64;

// The bitmap's pixels, top row first, 32 bits each; none for sizes outside the limits
// or when GDI can't read it.
std::optional<BitmapPixels> readBitmap(HDC dc, HBITMAP bitmap) {
  BITMAP bm{};
  if (!bitmap || GetObjectW(bitmap, sizeof bm, &bm) == 0) return std::nullopt;
  if (!iconBitmapSizeOk(bm.bmWidth, bm.bmHeight)) return std::nullopt;
  // The header plus room for a colour table, which GetDIBits may write for some formats.
  std::vector<uint64_t> info((kDibInfoBufferSize + 7) / 8);
  auto* header = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
  header->biSize = sizeof(BITMAPINFOHEADER);
  header->biWidth = bm.bmWidth;
  header->biHeight = -bm.bmHeight;  // top-down rows
  header->biPlanes = 1;
  header->biBitCount = 32;
  header->biCompression = BI_RGB;
  BitmapPixels px;
  px.width = bm.bmWidth;
  px.height = bm.bmHeight;
  px.bgra.resize(size_t(bm.bmWidth) * size_t(bm.bmHeight) * 4);
  const int lines = GetDIBits(dc, bitmap, 0, UINT(bm.bmHeight), px.bgra.data(),
                              reinterpret_cast<BITMAPINFO*>(info.data()), DIB_RGB_COLORS);
  if (lines != bm.bmHeight) return std::nullopt;
  return px;
}

std::optional<std::string> hiconToPNG(HICON icon) {
  ICONINFO ii{};
  if (!GetIconInfo(icon, &ii)) return std::nullopt;
  std::optional<std::string> png;
  // A monochrome icon has no colour bitmap: nothing worth showing.
  if (ii.hbmColor) {
    if (HDC dc = CreateCompatibleDC(nullptr)) {
      if (auto colour = readBitmap(dc, ii.hbmColor)) {
        const auto mask = readBitmap(dc, ii.hbmMask);
        if (auto img = iconRgba(*colour, mask ? &*mask : nullptr)) {
          std::string bytes = pngFromRgba(*img);
          if (!bytes.empty()) png = std::move(bytes);
        }
      }
      DeleteDC(dc);
    }
  }
  if (ii.hbmColor) DeleteObject(ii.hbmColor);
  if (ii.hbmMask) DeleteObject(ii.hbmMask);
  return png;
}

}  // namespace

std::optional<std::string> iconPNG(const std::string& path) {
  if (path.empty()) return std::nullopt;
  using Fn = UINT(WINAPI*)(LPCWSTR, int, int, int, HICON*, UINT*, UINT, UINT);
  static const auto extract = lateBound<Fn>(L"user32.dll", "PrivateExtractIconsW");
  if (!extract) return std::nullopt;
  HICON icon = nullptr;
  UINT id = 0;
  const UINT n = extract(u16(path).c_str(), 0, kIconSize, kIconSize, &icon, &id, 1, 0);
  if (n == 0 || n == 0xFFFFFFFFu || !icon) {
    if (icon) DestroyIcon(icon);
    return std::nullopt;
  }
  auto png = hiconToPNG(icon);
  DestroyIcon(icon);
  return png;
}

}  // namespace os::win
