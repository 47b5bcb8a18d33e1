#include "os/linux/foreground.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <regex>

#include "linux_test_support.h"
#include "os/linux/child_process.h"
#include "os/linux/process_control.h"
#include "os/linux/programs.h"

namespace {

using os::lnx::x11ForegroundPID;

TEST(ForegroundWindow, NoDisplayMeansNoForegroundProcess) {
  EXPECT_EQ(x11ForegroundPID(":4711"), 0u);
  os::lnx::ProcessControlOptions o;
  o.display = ":4711";
  EXPECT_EQ(os::lnx::LinuxProcessControl(o).foregroundPID(), 0u);
}

// A virtual X display (kept from resetting when its last client leaves, so that the
// properties the test sets stay), on which the test plays the window manager with xprop.
class VirtualDisplay : public ::testing::Test {
 protected:
  std::string display;
  pid_t server = -1;
  os::lnx::LinuxPrograms programs;

  void SetUp() override {
    for (const char* tool : {"Xvfb", "xprop", "xwininfo"})
      if (os::lnx::findOnPath(tool).empty()) GTEST_SKIP() << tool << " is not installed";
    for (int n = 90 + ::getpid() % 50; n < 400 && display.empty(); ++n) {
      std::string num = std::to_string(n);
      if (!linuxtest::exists("/tmp/.X11-unix/X" + num) &&
          !linuxtest::exists("/tmp/.X" + num + "-lock"))
        display = ":" + num;
    }
    ASSERT_FALSE(display.empty());
    auto c = os::lnx::startChild("Xvfb", {display, "-nolisten", "tcp", "-noreset"});
    ASSERT_TRUE(c.started());
    server = c.pid;
    ASSERT_TRUE(linuxtest::waitFor([&] { return run("xwininfo", {"-root"}).ok(); }));
  }
  void TearDown() override {
    if (server > 0) {
      ::kill(server, SIGTERM);
      os::lnx::reapChild(server);
    }
  }

  os::RunResult run(const std::string& tool, std::vector<std::string> args) {
    args.insert(args.begin(), {"-display", display});
    return programs.runHidden(tool, args);
  }
  std::string rootWindow() {
    std::smatch m;
    std::string out = run("xwininfo", {"-root"}).output;
    return std::regex_search(out, m, std::regex("Window id: (0x[0-9a-f]+)")) ? m[1].str() : "";
  }
  void setOnRoot(const std::string& property, const std::string& format, const std::string& value) {
    ASSERT_TRUE(run("xprop", {"-root", "-f", property, format, "-set", property, value}).ok());
  }
};

TEST_F(VirtualDisplay, TheActiveWindowNamesItsProcess) {
  EXPECT_EQ(x11ForegroundPID(display), 0u) << "no window manager has announced anything";
  // The root window stands in for an application window.
  const std::string root = rootWindow();
  ASSERT_FALSE(root.empty());
  setOnRoot("_NET_WM_PID", "32c", "4242");
  setOnRoot("_NET_ACTIVE_WINDOW", "32x", root);
  EXPECT_EQ(x11ForegroundPID(display), 4242u);
}

TEST_F(VirtualDisplay, AnActiveWindowThatIsGoneIsNoAnswerAndNoCrash) {
  setOnRoot("_NET_WM_PID", "32c", "4242");
  // No such window: the server answers with an error that must not end the program.
  setOnRoot("_NET_ACTIVE_WINDOW", "32x", "0x7fff01");
  EXPECT_EQ(x11ForegroundPID(display), 0u);
  setOnRoot("_NET_ACTIVE_WINDOW", "32x", "0");
  EXPECT_EQ(x11ForegroundPID(display), 0u);
  // And the next call still works.
  setOnRoot("_NET_ACTIVE_WINDOW", "32x", rootWindow());
  EXPECT_EQ(x11ForegroundPID(display), 4242u);
}

}  // namespace
