/*
 * Checks LinuxShell with its helper programs replaced by scripts that append the argument count
 * and then each argument, one per line, to a log. The log shows exactly what was started, and
 * waitFor polls because the programs run in the background. open passes the target as one
 * argument. Reveal falls back to opening the parent folder when no file manager answers. Settings
 * pages start the desktop's own settings program. The last fixture serves a mock FileManager1 on a
 * private D-Bus session bus to check that reveal asks for ShowItems.
 */
#include "os/linux/shell.h"

#include <gtest/gtest.h>
#include <signal.h>

#include "linux_test_support.h"
#include "os/linux/parse/file_uri.h"
#include "os/linux/programs.h"
#include "started_children.h"

namespace {

using os::lnx::LinuxShell;
using os::lnx::ShellOptions;

class ShellTest : public ::testing::Test {
 protected:
  linuxtest::TempFolder tmp;
  std::string log = tmp / "opened.log";

  // Stands in for xdg-open: records how many arguments it got, and each.
  ShellOptions withRecordingOpener(const std::string& bus = "unix:path=/nonexistent/bus") {
    ShellOptions o;
    // "$#" first, then "$@" one per line, so a split argument would show a count above 1.
    o.opener = linuxtest::writeScript(tmp / "fake-xdg-open",
                                      "printf '%s\\n' \"$#\" \"$@\" >> '" + log + "'");
    // The default bus address points nowhere, so the file manager call fails and the fallback
    // runs.
    o.sessionBus = bus;
    return o;
  }
};

TEST_F(ShellTest, OpenHandsTheTargetOverAsOneLiteralArgument) {
  LinuxShell shell(withRecordingOpener());
  // The target is full of shell metacharacters; a count of 1 and the unchanged text show it was
  // never split or run through a shell.
  const std::string target = "https://example.com/?a=1&b=$(id) `id`; rm -rf x";
  shell.open(target);
  EXPECT_TRUE(linuxtest::waitFor([&] { return linuxtest::readText(log) == "1\n" + target + "\n"; }))
      << linuxtest::readText(log);
}

TEST_F(ShellTest, RevealWithoutAFileManagerOpensTheParentFolder) {
  LinuxShell shell(withRecordingOpener());
  // revealNow returns false when the file manager could not be reached; the parent folder keeps
  // its blank.
  EXPECT_FALSE(shell.revealNow("/tmp/some folder/report.txt"));
  EXPECT_TRUE(linuxtest::waitFor([&] {
    return linuxtest::readText(log) == "1\n/tmp/some folder\n";
  })) << linuxtest::readText(log);
}

TEST_F(ShellTest, RevealTaskFallsBackToo) {
  LinuxShell shell(withRecordingOpener());
  // The ".." is resolved before taking the parent: /srv/x/../data/file becomes /srv/data/file,
  // whose parent is /srv/data.
  shell.reveal("/srv/x/../data/file");
  EXPECT_TRUE(linuxtest::waitFor([&] { return linuxtest::readText(log) == "1\n/srv/data\n"; }))
      << linuxtest::readText(log);
}

TEST_F(ShellTest, SettingsPagesStartTheDesktopsOwnProgram) {
  ShellOptions o;
  // GNOME in the desktop list selects gnome-control-center, looked up in settingsProgramDir.
  o.currentDesktop = "ubuntu:GNOME";
  o.settingsProgramDir = tmp.path();
  linuxtest::writeScript(tmp / "gnome-control-center",
                         "printf '%s\\n' \"$#\" \"$@\" >> '" + log + "'");
  LinuxShell shell(o);
  // Since this page has no mapping, the log must hold only the one line from the next call.
  shell.openSettings("ms-settings:gaming-gamemode");  // no such page: nothing starts
  shell.openSettings("ms-settings:powersleep");
  EXPECT_TRUE(linuxtest::waitFor([&] { return linuxtest::readText(log) == "1\npower\n"; }))
      << linuxtest::readText(log);
}

TEST(FileUri, EscapesEverythingButPlainPathCharacters) {
  // ü becomes its UTF-8 bytes C3 BC, while %, #, ? and the blank are escaped.
  EXPECT_EQ(os::lnx::fileUri("/home/me/a b/ü%#?.txt"), "file:///home/me/a%20b/%C3%BC%25%23%3F.txt");
  // Letters, digits and - _ ~ . stay as they are.
  EXPECT_EQ(os::lnx::fileUri("/x-y_z~.1"), "file:///x-y_z~.1");
}

// The real FileManager1 interface, served by python-dbusmock on a private session bus.
class FileManagerOnPrivateBus : public ShellTest {
 protected:
  linuxtest::StartedChildren children;
  std::string address, calls;

  void SetUp() override {
    // Without these tools the test is skipped rather than failed.
    if (os::lnx::findOnPath("dbus-daemon").empty() || os::lnx::findOnPath("gdbus").empty())
      GTEST_SKIP() << "dbus-daemon or gdbus is not installed";
    os::lnx::LinuxPrograms programs;
    if (!programs.runHidden("/usr/bin/python3", {"-c", "import dbusmock"}).ok())
      GTEST_SKIP() << "python3-dbusmock is not installed";

    // The bus socket lives in the temp folder, away from the user's own bus.
    address = "unix:path=" + (tmp / "bus");
    calls = tmp / "calls.log";
    start("dbus-daemon", {"--session", "--nofork", "--address=" + address});
    // Waits for dbus-daemon to create its socket before anything connects.
    ASSERT_TRUE(linuxtest::waitFor([&] { return linuxtest::exists(tmp / "bus"); }));
    // env hands the bus address to the mock, and -l logs every call to the calls file.
    start("env", {"DBUS_SESSION_BUS_ADDRESS=" + address, "/usr/bin/python3", "-m", "dbusmock", "-l",
                  calls, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                  "org.freedesktop.FileManager1"});
    // The mock answers once it owns its name; then give it the ShowItems method.
    ASSERT_TRUE(linuxtest::waitFor([&] {
      // AddMethod fails until the mock owns its name, so the wait retries it. "ass" is the input
      // signature: an array of strings and a string.
      return programs
          .runHidden("gdbus",
                     {"call", "--address", address, "--dest", "org.freedesktop.FileManager1",
                      "--object-path", "/org/freedesktop/FileManager1", "--method",
                      "org.freedesktop.DBus.Mock.AddMethod", "org.freedesktop.FileManager1",
                      "ShowItems", "ass", "", ""})
          .ok();
    }));
  }

  // ASSERT only returns from this helper, so callers keep running after a failed start.
  void start(const std::string& program, const std::vector<std::string>& args) {
    ASSERT_TRUE(children.start(program, args)) << program;
  }
};

TEST_F(FileManagerOnPrivateBus, RevealAsksTheFileManagerToShowTheItem) {
  LinuxShell shell(withRecordingOpener(address));
  EXPECT_TRUE(shell.revealNow("/home/me/a b/ü.txt"));
  EXPECT_TRUE(linuxtest::waitFor([&] {
    // The mock logs the method and its arguments: the URI list and an empty startup id.
    return linuxtest::readText(calls).find(
               "ShowItems [\"file:///home/me/a%20b/%C3%BC.txt\"] \"\"") != std::string::npos;
  })) << linuxtest::readText(calls);
  // The opener never ran, so its log was never created.
  EXPECT_FALSE(linuxtest::exists(log)) << "no fallback when the file manager answered";
}

}  // namespace
