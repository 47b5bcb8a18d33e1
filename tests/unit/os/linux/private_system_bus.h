#pragma once
// A private D-Bus daemon handed to the code under test as its system bus, with
// python-dbusmock services on it and gdbus to ask them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "linux_test_support.h"
#include "os/linux/power.h"
#include "os/linux/programs.h"
#include "started_children.h"

namespace linuxtest {

class PrivateSystemBus : public ::testing::Test {
 protected:
  TempFolder tmp;
  std::string address;
  StartedChildren children;
  os::lnx::LinuxPrograms programs;

  void SetUp() override {
    if (os::lnx::findOnPath("dbus-daemon").empty() || os::lnx::findOnPath("gdbus").empty())
      GTEST_SKIP() << "dbus-daemon or gdbus is not installed";
    if (!programs.runHidden("/usr/bin/python3", {"-c", "import dbusmock"}).ok())
      GTEST_SKIP() << "python3-dbusmock is not installed";
    address = "unix:path=" + (tmp / "bus");
    start("dbus-daemon", {"--session", "--nofork", "--address=" + address});
    ASSERT_TRUE(waitFor([&] { return exists(tmp / "bus"); }));
  }

  void start(const std::string& program, const std::vector<std::string>& args) {
    ASSERT_TRUE(children.start(program, args)) << program;
  }

  // A mock of the template (a dbusmock template name or file), logging its calls to log;
  // waits until it owns name.
  void startMock(const std::string& name, const std::string& templ, const std::string& params,
                 const std::string& log, std::vector<std::string> env = {}) {
    std::vector<std::string> args{"DBUS_SYSTEM_BUS_ADDRESS=" + address};
    args.insert(args.end(), env.begin(), env.end());
    for (const char* a : {"/usr/bin/python3", "-m", "dbusmock", "--system", "-t"})
      args.push_back(a);
    args.insert(args.end(), {templ, "-p", params, "-l", log});
    start("env", args);
    ASSERT_TRUE(waitFor([&] {
      return call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                  "org.freedesktop.DBus.NameHasOwner", {name}) == "(true,)\n";
    })) << name;
  }

  std::string call(const std::string& dest, const std::string& path, const std::string& method,
                   const std::vector<std::string>& args) {
    std::vector<std::string> a{"call",          "--address", address,    "--dest", dest,
                               "--object-path", path,        "--method", method};
    a.insert(a.end(), args.begin(), args.end());
    auto r = programs.runHidden("gdbus", a);
    return r.ok() ? r.output : "error: " + r.output;
  }

  os::lnx::LinuxPower power() {
    os::lnx::PowerOptions o;
    o.systemBus = address;
    return os::lnx::LinuxPower(o);
  }
};

}  // namespace linuxtest
