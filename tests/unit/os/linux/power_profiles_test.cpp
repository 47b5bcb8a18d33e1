// Best performance and keeping awake against python-dbusmock's power-profiles-daemon and
// logind on a private bus handed to the code as its system bus.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>

#include "linux_test_support.h"
#include "os/linux/fd.h"
#include "os/linux/power.h"
#include "os/linux/programs.h"
#include "private_system_bus.h"
#include "started_children.h"

namespace {

using os::lnx::LinuxPower;
using os::lnx::PowerOptions;

// The code tries the current bus name before the older one, as the second test checks.
constexpr const char* kNewName = "org.freedesktop.UPower.PowerProfiles";
constexpr const char* kOldName = "net.hadess.PowerProfiles";

// Turns a bus name into its object path by replacing dots with slashes:
// org.freedesktop.UPower.PowerProfiles becomes /org/freedesktop/UPower/PowerProfiles.
std::string objectPath(const std::string& name) {
  std::string p = "/" + name;
  for (char& c : p)
    if (c == '.') c = '/';
  return p;
}

// Adds profile-service helpers to the shared fixture. Each mock writes its calls to its own log
// under tmp, named after its bus name.
class PrivateSystemBus : public linuxtest::PrivateSystemBus {
 protected:
  // The test's own profile service: current or old name, holds or none.
  void startProfiles(const std::string& name, bool holds, const std::string& params = "{}") {
    // The fixture script is given the bus name, and whether it offers holds, through these
    // environment variables.
    startMock(name, std::string(QUORVANE_FIXTURES) + "/linux/dbus/power_profiles.py", params,
              tmp / (name + ".log"),
              {"QV_PPD_NAME=" + name, std::string("QV_PPD_HOLDS=") + (holds ? "1" : "0")});
  }

  // Reads a property through org.freedesktop.DBus.Properties.Get. The reply comes back as text
  // such as "(<'balanced'>,)" followed by a newline, which is what the assertions compare.
  std::string property(const std::string& name, const char* prop) {
    return call(name, objectPath(name), "org.freedesktop.DBus.Properties.Get", {name, prop});
  }
  std::string active(const std::string& name) { return property(name, "ActiveProfile"); }

  void setActive(const std::string& name, const std::string& profile) {
    call(name, objectPath(name), "org.freedesktop.DBus.Properties.Set",
         {name, "ActiveProfile", "<'" + profile + "'>"});
    // A failing ASSERT_EQ here ends only this helper, not the test that called it.
    ASSERT_EQ(active(name), "(<'" + profile + "'>,)\n");
  }

  std::string logOf(const std::string& name) { return linuxtest::readText(tmp / (name + ".log")); }

};

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The mock runs python-dbusmock's own power_profiles_daemon template instead of the test's script.
TEST_F(PrivateSystemBus, AHoldOnDebiansTemplateIsTakenAndReleased) {
  // The packaged template serves the old name only.
  startMock(kOldName, "power_profiles_daemon", "{}", tmp / "ppd.log");
  PowerOptions o;
  o.systemBus = address;
  LinuxPower p(o);
  auto change = p.setBestPerformance({});
  ASSERT_TRUE(change);
  EXPECT_EQ(change->message, "Power mode set to Best performance");
  EXPECT_EQ(change->restoreMode, "") << "a hold ends with the program: nothing to record";
  EXPECT_EQ(change->restorePlan, "");
  // A nonzero handle marks a hold, and restoreMode stays empty because nothing needs writing back.
  EXPECT_NE(change->handle, 0u);
  EXPECT_TRUE(contains(property(kOldName, "ActiveProfileHolds"),
                       "{'Profile': 'performance', 'Reason': 'Quorvane+ is boosting an app', "
                       "'ApplicationId': 'quorvane'}"))
      << property(kOldName, "ActiveProfileHolds");
  // Releasing shows up as a ReleaseProfile call with 1 in the log and an empty holds list.
  p.restore(*change);
  EXPECT_EQ(property(kOldName, "ActiveProfileHolds"), "(<@a(aa{sv}) []>,)\n");
  EXPECT_TRUE(contains(linuxtest::readText(tmp / "ppd.log"), "ReleaseProfile 1"));
}

TEST_F(PrivateSystemBus, TheCurrentNameComesFirstAndTheHoldLivesAsLongAsTheConnection) {
  startProfiles(kNewName, true);
  startMock(kOldName, "power_profiles_daemon", "{}", tmp / "old.log");
  {
    // The LinuxPower object lives only inside this block, so leaving the block closes its bus
    // connection.
    LinuxPower p = power();
    auto change = p.setBestPerformance({});
    ASSERT_TRUE(change);
    EXPECT_EQ(active(kNewName), "(<'performance'>,)\n");
    // With the current name present, the old service never receives a HoldProfile call.
    EXPECT_FALSE(contains(linuxtest::readText(tmp / "old.log"), "HoldProfile"));
    // Other calls in between keep the same connection, so the hold stays and its owner
    // can still release it.
    auto awake = p.keepAwake("x");
    EXPECT_FALSE(awake) << "no logind on this bus";
    EXPECT_EQ(active(kNewName), "(<'performance'>,)\n");
    p.restore(*change);
    EXPECT_TRUE(contains(logOf(kNewName), "ReleaseProfile 1\n")) << logOf(kNewName);
    EXPECT_EQ(active(kNewName), "(<'balanced'>,)\n");

    // This second hold is never released by the code. The wait after the block shows the service
    // dropping it once the connection closes.
    ASSERT_TRUE(p.setBestPerformance({}));
    EXPECT_EQ(active(kNewName), "(<'performance'>,)\n");
  }
  // The program ended without releasing: the service drops the hold by itself.
  EXPECT_TRUE(linuxtest::waitFor([&] { return active(kNewName) == "(<'balanced'>,)\n"; }))
      << logOf(kNewName);
}

TEST_F(PrivateSystemBus, WithoutHoldsTheActiveProfileIsSwitchedAndRecorded) {
  startProfiles(kNewName, false, R"({"ActiveProfile": "power-saver"})");
  LinuxPower p = power();
  // Without holds, the active profile is written directly and the one it replaced goes into
  // restoreMode with handle 0; restore writes that profile back.
  auto change = p.setBestPerformance({});
  ASSERT_TRUE(change);
  EXPECT_EQ(change->message, "Power mode set to Best performance");
  EXPECT_EQ(change->restoreMode, "power-saver");
  EXPECT_EQ(change->handle, 0u);
  EXPECT_EQ(active(kNewName), "(<'performance'>,)\n");
  p.restore(*change);
  EXPECT_EQ(active(kNewName), "(<'power-saver'>,)\n");
}

TEST_F(PrivateSystemBus, NothingChangesWhenAlreadyThereOrNotOffered) {
  struct Case {
    const char* what;
    const char* params;
    const char* stays;
  };
  const Case cases[] = {
      {"already performance", R"({"ActiveProfile": "performance"})", "performance"},
      {"no performance profile", R"({"Profiles": ["power-saver", "balanced"]})", "balanced"},
  };
  // Each case starts its own service. The previous one is stopped and the name must be free again
  // before the next startProfiles, and its log is removed so that one case's HoldProfile can't be
  // seen by the next.
  for (const auto& c : cases) {
    startProfiles(kNewName, true, c.params);
    LinuxPower p = power();
    // No change is returned both when performance is already active and when it isn't offered, and
    // no hold is taken.
    EXPECT_FALSE(p.setBestPerformance({})) << c.what;
    EXPECT_EQ(active(kNewName), std::string("(<'") + c.stays + "'>,)\n") << c.what;
    EXPECT_FALSE(contains(logOf(kNewName), "HoldProfile")) << c.what;
    children.stopNewest();
    ASSERT_TRUE(linuxtest::waitFor([&] {
      return call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                  "org.freedesktop.DBus.NameHasOwner", {kNewName}) == "(false,)\n";
    }));
    std::remove((tmp / (std::string(kNewName) + ".log")).c_str());
  }
}

TEST_F(PrivateSystemBus, AfterACrashTheRecordedProfileComesBackOnlyWhereItMakesSense) {
  struct Case {
    const char* what;
    const char* activeNow;
    const char* mode;
    const char* after;
  };
  // restoreAfterCrash brings the recorded mode back only when performance is still active and the
  // mode is a profile the service offers. A different active profile, an unknown name or an empty
  // mode leaves things as they are.
  const Case cases[] = {
      {"switched by the run that died", "performance", "power-saver", "power-saver"},
      {"the user chose another since", "balanced", "power-saver", "balanced"},
      {"a profile the machine lacks", "performance", "turbo", "performance"},
      {"a name that is no profile", "performance", "'; rm -rf /", "performance"},
      {"nothing recorded", "performance", "", "performance"},
  };
  // One service serves every case, and setActive puts each case's starting profile in place first.
  startProfiles(kNewName, true);
  for (const auto& c : cases) {
    setActive(kNewName, c.activeNow);
    LinuxPower p = power();
    p.restoreAfterCrash(c.mode, "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c");
    EXPECT_EQ(active(kNewName), std::string("(<'") + c.after + "'>,)\n") << c.what;
  }
}

TEST_F(PrivateSystemBus, KeepingAwakeHoldsALogindInhibitorUntilAllowed) {
  startMock("org.freedesktop.login1", "logind", "{}", tmp / "logind.log");
  auto inhibitors = [&] {
    return call("org.freedesktop.login1", "/org/freedesktop/login1",
                "org.freedesktop.login1.Manager.ListInhibitors", {});
  };
  LinuxPower p = power();
  // keepAwake's value is the inhibitor's file descriptor number, and the logind mock lists the
  // sleep block while that descriptor is open.
  auto request = p.keepAwake("Quorvane+ is boosting an app");
  ASSERT_TRUE(request);
  EXPECT_EQ(inhibitors(),
            "([('sleep', 'Quorvane+', 'Quorvane+ is boosting an app', 'block', uint32 1000, uint32 "
            "123456)],)\n");
  const int fd = int(*request);
  EXPECT_EQ(::fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC) << "children must not inherit it";

  // Numbers it never handed out are not closed.
  os::lnx::UniqueFd mine(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  // allowSleep leaves alone values it didn't hand out, here a descriptor the test opened and a
  // number beyond any int, so mine stays open.
  p.allowSleep(uint64_t(mine.get()));
  p.allowSleep(uint64_t(1) << 40);
  EXPECT_NE(::fcntl(mine.get(), F_GETFD), -1);

  // Closing the real descriptor removes the inhibitor; the list is polled until the service has
  // seen the close.
  p.allowSleep(*request);
  EXPECT_TRUE(linuxtest::waitFor([&] { return inhibitors() == "(@a(ssssuu) [],)\n"; }))
      << inhibitors();
}

// On a bus with neither service, every call reports nothing done and restoreAfterCrash changes
// nothing.
TEST_F(PrivateSystemBus, ABusWithoutTheServicesChangesNothing) {
  LinuxPower p = power();
  EXPECT_FALSE(p.setBestPerformance({}));
  EXPECT_FALSE(p.keepAwake("x"));
  p.restoreAfterCrash("balanced", "");
  EXPECT_FALSE(p.preferHighPerformanceGPU("/usr/bin/game"));
}

TEST(LinuxPowerWithoutBus, NoBusAndAMuteBusBothEndQuickly) {
  linuxtest::TempFolder tmp;
  // A socket that accepts connections and never answers.
  os::lnx::UniqueFd mute(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  // snprintf cuts a path too long for sun_path instead of writing past it.
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string path = tmp / "mute";
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  ASSERT_EQ(::bind(mute.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // With listen, connects complete in the backlog even though accept is never called, so the code
  // connects and then waits for replies that never come.
  ASSERT_EQ(::listen(mute.get(), 8), 0);

  for (const std::string& bus : {"unix:path=" + (tmp / "none"), "unix:path=" + path}) {
    PowerOptions o;
    o.systemBus = bus;
    // A short call timeout, so calls on the mute socket give up instead of waiting on it.
    o.callTimeoutUsec = 200'000;
    LinuxPower p(o);
    EXPECT_FALSE(p.setBestPerformance({})) << bus;
    EXPECT_FALSE(p.keepAwake("x")) << bus;
    // restore and restoreAfterCrash return nothing, so finishing the loop is their check. This
    // change carries a handle value above 32 bits.
    p.restore(os::PowerChange{"m", "balanced", "", (1ull << 32) | 3});
    p.restoreAfterCrash("balanced", "");
  }
}

}  // namespace
