#include "os/linux/appearance.h"

#include <sys/stat.h>
#include <string_view>
#include <systemd/sd-bus.h>

#include "os/linux/bus_calls.h"
#include "os/linux/factory.h"
#include "os/linux/file_read.h"
#include "os/linux/parse/appearance_settings.h"
#include "os/linux/xdg.h"

namespace os::lnx {

namespace {

// Enters the variants around a value, however many there are, up to the first that is
// not itself a variant; true when that one holds a uint32.
bool enterVariantsToUint(sd_bus_message* m) {
  for (int depth = 0; depth < 4; ++depth) {
    char type = 0;
    const char* contents = nullptr;
    if (sd_bus_message_peek_type(m, &type, &contents) <= 0 || type != 'v' || !contents)
      return false;
    if (sd_bus_message_enter_container(m, 'v', contents) <= 0) return false;
    if (std::string_view(contents) == "u") return true;
  }
  return false;
}

// The portal's color-scheme: ReadOne answers the value itself, the older Read wraps it
// in one more variant.
std::optional<uint32_t> portalColorScheme(sd_bus* bus) {
  for (const char* method : {"ReadOne", "Read"}) {
    sd_bus_message* reply = nullptr;
    int r = sd_bus_call_method(bus, "org.freedesktop.portal.Desktop",
                               "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
                               method, nullptr, &reply, "ss", "org.freedesktop.appearance",
                               "color-scheme");
    if (r < 0) continue;
    uint32_t value = 0;
    const bool read = enterVariantsToUint(reply) && sd_bus_message_read(reply, "u", &value) > 0;
    sd_bus_message_unref(reply);
    if (read) return value;
  }
  return std::nullopt;
}

bool isFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The given path, else the named file in the user's configuration folder.
std::string configFile(const std::string& given, const char* name) {
  if (!given.empty()) return given;
  const std::string home = xdgDirs().configHome;
  return home.empty() ? std::string() : home + "/" + name;
}

// The largest picture of a Plasma wallpaper package folder; empty when it is none.
std::string packageImage(const std::string& folder) {
  const std::string images = folder + "/contents/images";
  std::vector<FileSize> files;
  for (const std::string& name : listDir(images)) {
    struct stat st {};
    const std::string path = images + "/" + name;
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
      files.push_back({path, uint64_t(st.st_size)});
  }
  return largestPackageImage(files);
}

}  // namespace

LinuxAppearance::LinuxAppearance(AppearanceOptions options, Programs& programs,
                                 util::Clock& clock)
    : options_(std::move(options)), programs_(programs), clock_(clock) {}

std::optional<bool> LinuxAppearance::dark() {
  std::lock_guard lock(mu_);
  const auto now = clock_.monotonic();
  if (!darkAt_ || now - *darkAt_ >= options_.keepFor) {
    dark_ = askDark();
    darkAt_ = now;
  }
  return dark_;
}

std::string LinuxAppearance::wallpaperPath(bool dark) {
  std::lock_guard lock(mu_);
  const auto now = clock_.monotonic();
  auto& at = wallpaperAt_[dark];
  if (!at || now - *at >= options_.keepFor) {
    wallpaper_[dark] = askWallpaper(dark);
    at = now;
  }
  return wallpaper_[dark];
}

std::optional<bool> LinuxAppearance::askDark() {
  if (sd_bus* bus = openSessionBus(options_.sessionBus, options_.callTimeoutUsec)) {
    const auto scheme = portalColorScheme(bus);
    sd_bus_flush_close_unref(bus);
    if (scheme) {
      if (auto d = portalSchemeIsDark(*scheme)) return d;
    }
  }
  if (auto scheme = gsetting("org.gnome.desktop.interface", "color-scheme")) {
    if (auto d = colorSchemeIsDark(*scheme)) return d;
  }
  std::string text;
  const std::string globals = configFile(options_.kdeGlobals, "kdeglobals");
  if (!globals.empty() && readText(globals, text)) return kdeColorSchemeIsDark(text);
  return std::nullopt;
}

std::string LinuxAppearance::askWallpaper(bool dark) {
  // GNOME keeps a second picture for dark mode; an empty one means the light one serves.
  for (const char* key : {dark ? "picture-uri-dark" : "picture-uri", "picture-uri"}) {
    if (auto uri = gsetting("org.gnome.desktop.background", key)) {
      if (auto path = localPathOf(*uri); path && isFile(*path)) return *path;
    }
  }
  const std::string config =
      configFile(options_.plasmaConfig, "plasma-org.kde.plasma.desktop-appletsrc");
  if (!config.empty()) {
    std::string text;
    if (readText(config, text)) {
      if (auto path = localPathOf(plasmaWallpaper(text))) {
        if (isFile(*path)) return *path;
        // A wallpaper package: the biggest of its pictures.
        if (std::string image = packageImage(*path); !image.empty()) return image;
      }
    }
  }
  return {};
}

std::optional<std::string> LinuxAppearance::gsetting(const char* schema, const char* key) {
  if (options_.gsettings.empty()) return std::nullopt;
  RunResult r = programs_.runHidden(options_.gsettings, {"get", schema, key});
  if (!r.ok()) return std::nullopt;
  return gsettingsString(r.output);
}

std::unique_ptr<Appearance> makeAppearance(Programs& programs) {
  return std::make_unique<LinuxAppearance>(AppearanceOptions{}, programs, util::systemClock());
}

}  // namespace os::lnx
