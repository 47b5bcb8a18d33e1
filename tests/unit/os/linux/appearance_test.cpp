// The Linux desktop's mode and wallpaper, asked of a stand-in gsettings and a Plasma
// configuration file, with no desktop portal on the bus.
#include "os/linux/appearance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fakes/manual_clock.h"
#include "linux_test_support.h"
#include "os/linux/programs.h"

namespace {

using linuxtest::TempFolder;
using linuxtest::writeText;

struct LinuxAppearanceTest : ::testing::Test {
  TempFolder tmp;
  os::lnx::LinuxPrograms programs;
  fakes::ManualClock clock;
  std::string calls = tmp / "calls";

  // A gsettings that prints what the test put in answers/<schema>.<key> and logs each call.
  std::string fakeGsettings() {
    const std::string tool = tmp / "gsettings";
    writeText(tool, "#!/bin/sh\necho \"$*\" >> '" + calls + "'\nf='" + tmp.path() +
                        "/answers/'\"$2.$3\"\n[ -f \"$f\" ] && exec cat \"$f\"\n"
                        "echo \"No such key\" >&2\nexit 1\n");
    ::chmod(tool.c_str(), 0755);
    return tool;
  }
  void answer(const std::string& schemaKey, const std::string& printed) {
    writeText(tmp / ("answers/" + schemaKey), printed);
  }
  os::lnx::AppearanceOptions options() {
    os::lnx::AppearanceOptions o;
    o.sessionBus = "unix:path=" + (tmp / "no-bus");  // no portal here
    o.gsettings = fakeGsettings();
    o.plasmaConfig = tmp / "appletsrc";
    return o;
  }
  int callCount() {
    const std::string text = linuxtest::readText(calls);
    return int(std::count(text.begin(), text.end(), '\n'));
  }
};

TEST_F(LinuxAppearanceTest, GnomeSaysTheModeAndTheWallpaperOfEachMode) {
  writeText(tmp / "light pic.png", "x");
  writeText(tmp / "dark.png", "x");
  answer("org.gnome.desktop.interface.color-scheme", "'prefer-dark'\n");
  answer("org.gnome.desktop.background.picture-uri",
         "'file://" + tmp.path() + "/light%20pic.png'\n");
  answer("org.gnome.desktop.background.picture-uri-dark", "'file://" + tmp.path() + "/dark.png'\n");
  os::lnx::LinuxAppearance a(options(), programs, clock);
  EXPECT_EQ(a.dark(), true);
  EXPECT_EQ(a.wallpaperPath(true), tmp / "dark.png");
  EXPECT_EQ(a.wallpaperPath(false), tmp / "light pic.png");
}

TEST_F(LinuxAppearanceTest, AnswersAreKeptForAMomentThenAskedAgain) {
  answer("org.gnome.desktop.interface.color-scheme", "'prefer-light'\n");
  os::lnx::LinuxAppearance a(options(), programs, clock);
  EXPECT_EQ(a.dark(), false);
  const int asked = callCount();
  ASSERT_GT(asked, 0);
  answer("org.gnome.desktop.interface.color-scheme", "'prefer-dark'\n");
  EXPECT_EQ(a.dark(), false);  // within the moment: not asked again
  EXPECT_EQ(callCount(), asked);
  clock.advance(std::chrono::seconds(2));
  EXPECT_EQ(a.dark(), true);
}

TEST_F(LinuxAppearanceTest, MissingOrMovedWallpapersFallBackThenGiveNothing) {
  // GNOME names a file that is gone, and an empty dark picture: Plasma's is used.
  answer("org.gnome.desktop.background.picture-uri", "'file:///no/such/file.png'\n");
  answer("org.gnome.desktop.background.picture-uri-dark", "''\n");
  writeText(tmp / "sea.jpg", "x");
  writeText(tmp / "appletsrc", "[Containments][1][Wallpaper][org.kde.image][General]\nImage=file://" +
                                   tmp.path() + "/sea.jpg\n");
  os::lnx::LinuxAppearance a(options(), programs, clock);
  EXPECT_EQ(a.wallpaperPath(true), tmp / "sea.jpg");
  // The desktop says nothing about the mode: none, not light.
  EXPECT_EQ(a.dark(), std::nullopt);

  writeText(tmp / "appletsrc", "[Containments][1][Wallpaper][org.kde.image][General]\nImage=" +
                                   tmp.path() + "\n");  // a folder is no picture
  clock.advance(std::chrono::seconds(3));
  EXPECT_EQ(a.wallpaperPath(true), "");

  auto o = options();
  o.gsettings = "";
  o.plasmaConfig = tmp / "missing";
  os::lnx::LinuxAppearance none(o, programs, clock);
  EXPECT_EQ(none.dark(), std::nullopt);
  EXPECT_EQ(none.wallpaperPath(false), "");
}

}  // namespace
