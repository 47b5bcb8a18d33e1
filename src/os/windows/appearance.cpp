// Windows: the app mode from the Personalize key, the wallpaper from the system, else the
// copy Windows keeps of it in the user's Themes folder.
#include <windows.h>

#include "os/windows/factory.h"
#include "os/windows/reg.h"
#include "os/windows/system_queries.h"
#include "os/windows/text.h"

namespace os::win {

namespace {

bool isFile(const std::string& path) {
  const DWORD a = ::GetFileAttributesW(u16(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

class WinAppearance final : public Appearance {
 public:
  // Dark only when the value is there and 0; a missing value is light.
  std::optional<bool> dark() override {
    const auto light = regNumber(HKEY_CURRENT_USER,
                                 "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                                 "AppsUseLightTheme");
    return light.has_value() && (*light & 0xFFFFFFFFu) == 0;
  }

  std::string wallpaperPath(bool) override {
    wchar_t buf[1024] = {};
    if (::SystemParametersInfoW(SPI_GETDESKWALLPAPER, 1024, buf, 0)) {
      const std::string path = utf16At(buf);
      if (!path.empty() && isFile(path)) return path;
    }
    const std::string appData = envText(L"APPDATA");
    if (appData.empty()) return {};
    const std::string copy = appData + "\\Microsoft\\Windows\\Themes\\TranscodedWallpaper";
    return isFile(copy) ? copy : std::string();
  }
};

}  // namespace

std::unique_ptr<Appearance> makeAppearance() { return std::make_unique<WinAppearance>(); }

}  // namespace os::win
