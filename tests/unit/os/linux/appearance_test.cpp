// The Linux desktop's mode and wallpaper, asked of a stand-in gsettings and a Plasma
// configuration file, with no desktop portal on the bus; and the mode asked of a desktop
// portal (python-dbusmock on a private session bus) first.
#include "os/linux/appearance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>

#include "fakes/manual_clock.h"
#include "linux_test_support.h"
#include "os/linux/programs.h"
#include "started_children.h"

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
    o.kdeGlobals = tmp / "kdeglobals";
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

TEST_F(LinuxAppearanceTest, KdeSaysTheModeWhenGnomeDoesNot) {
  answer("org.gnome.desktop.interface.color-scheme", "'default'\n");
  writeText(tmp / "kdeglobals", "[General]\nColorScheme=BreezeDark\n");
  os::lnx::LinuxAppearance a(options(), programs, clock);
  EXPECT_EQ(a.dark(), true);
  // GNOME's own word comes first.
  answer("org.gnome.desktop.interface.color-scheme", "'prefer-light'\n");
  os::lnx::LinuxAppearance gnome(options(), programs, clock);
  EXPECT_EQ(gnome.dark(), false);
}

TEST_F(LinuxAppearanceTest, APlasmaWallpaperPackageGivesItsLargestPicture) {
  const std::string package = tmp / "Flow";
  writeText(package + "/metadata.json", "{}");
  writeText(package + "/contents/images/1920x1080.jpg", std::string(100, 'x'));
  writeText(package + "/contents/images/3840x2160.jpg", std::string(400, 'x'));
  writeText(package + "/contents/images/1280x1024.png", std::string(50, 'x'));
  ASSERT_EQ(::mkfifo((package + "/contents/images/a pipe").c_str(), 0600), 0);
  writeText(tmp / "appletsrc",
            "[Containments][1][Wallpaper][org.kde.image][General]\nImage=" + package + "\n");
  os::lnx::LinuxAppearance a(options(), programs, clock);
  EXPECT_EQ(a.wallpaperPath(false), package + "/contents/images/3840x2160.jpg");
}

// The desktop portal's Settings interface on a private session bus: python-dbusmock with
// ReadOne and the older Read, whose answers each case sets.
class PortalOnPrivateBus : public LinuxAppearanceTest {
 protected:
  linuxtest::StartedChildren children;
  std::string address;

  void SetUp() override {
    if (os::lnx::findOnPath("dbus-daemon").empty()) GTEST_SKIP() << "dbus-daemon is not installed";
    if (!programs.runHidden("/usr/bin/python3", {"-c", "import dbusmock"}).ok())
      GTEST_SKIP() << "python3-dbusmock is not installed";
    address = "unix:path=" + (tmp / "bus");
    ASSERT_TRUE(children.start("dbus-daemon", {"--session", "--nofork", "--address=" + address}));
    ASSERT_TRUE(linuxtest::waitFor([&] { return linuxtest::exists(tmp / "bus"); }));
    ASSERT_TRUE(children.start(
        "env", {"DBUS_SESSION_BUS_ADDRESS=" + address, "/usr/bin/python3", "-m", "dbusmock",
                "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                "org.freedesktop.portal.Settings"}));
    // The mock answers once it owns its name.
    ASSERT_TRUE(linuxtest::waitFor([&] { return setMethod("Read", kUnknown); }));
  }

  static constexpr const char* kUnknown =
      "raise dbus.exceptions.DBusException('no such method', "
      "name='org.freedesktop.DBus.Error.UnknownMethod')";

  // Gives the portal's method code to run (dbusmock's AddMethod replaces an earlier one).
  bool setMethod(const std::string& name, const std::string& code) {
    static const char* kAddMethod = R"(
import sys, dbus
bus = dbus.bus.BusConnection(sys.argv[1])
mock = bus.get_object('org.freedesktop.portal.Desktop', '/org/freedesktop/portal/desktop')
mock.AddMethod('org.freedesktop.portal.Settings', sys.argv[2], 'ss', 'v', sys.argv[3],
               dbus_interface='org.freedesktop.DBus.Mock')
)";
    return programs.runHidden("/usr/bin/python3", {"-c", kAddMethod, address, name, code}).ok();
  }

  os::lnx::AppearanceOptions portalOptions() {
    os::lnx::AppearanceOptions o = options();
    o.sessionBus = address;
    o.callTimeoutUsec = 20'000'000;  // generous: the mock is a Python program on a busy machine
    return o;
  }
};

// color-scheme answers only for its own namespace and key.
std::string schemeCode(const std::string& value) {
  return "if tuple(args) != ('org.freedesktop.appearance', 'color-scheme'):\n"
         "    raise dbus.exceptions.DBusException('not found', "
         "name='org.freedesktop.portal.Error.NotFound')\n"
         "ret = " +
         value + "\n";
}

TEST_F(PortalOnPrivateBus, ThePortalsSchemeComesBeforeGnomesAndNoPreferenceLeavesItToGnome) {
  struct Case {
    const char* what;
    std::string readOne, read;  // method code; empty: the method is unknown
    const char* gnome;          // what gsettings prints for color-scheme
    std::optional<bool> dark;
  };
  const Case cases[] = {
      {"ReadOne says dark", schemeCode("dbus.UInt32(1)"), "", "'prefer-light'\n", true},
      {"ReadOne says light over GNOME's dark", schemeCode("dbus.UInt32(2)"), "", "'prefer-dark'\n",
       false},
      {"no preference: GNOME decides", schemeCode("dbus.UInt32(0)"), "", "'prefer-dark'\n", true},
      {"older portal: Read wraps the value in one more variant", "",
       schemeCode("dbus.UInt32(1, variant_level=2)"), "'prefer-light'\n", true},
      {"older portal says light", "", schemeCode("dbus.UInt32(2, variant_level=2)"),
       "'prefer-dark'\n", false},
      {"a value that is no number: GNOME decides", schemeCode("dbus.String('dark')"), "",
       "'prefer-dark'\n", true},
      {"no such setting and GNOME says default: nothing known",
       "raise dbus.exceptions.DBusException('not found', "
       "name='org.freedesktop.portal.Error.NotFound')",
       "", "'default'\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(setMethod("ReadOne", c.readOne.empty() ? kUnknown : c.readOne));
    ASSERT_TRUE(setMethod("Read", c.read.empty() ? kUnknown : c.read));
    answer("org.gnome.desktop.interface.color-scheme", c.gnome);
    os::lnx::LinuxAppearance a(portalOptions(), programs, clock);
    EXPECT_EQ(a.dark(), c.dark);
  }
}

}  // namespace
