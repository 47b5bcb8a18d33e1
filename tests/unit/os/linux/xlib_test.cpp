// A connection is made through Xlib only when there is a display to connect to: without
// one the library is not even used, so a program with no display never loads it.
#include "os/linux/xlib.h"

#include <gtest/gtest.h>

#include "unit/os/linux/linux_test_support.h"

namespace {

using os::lnx::x11::Connection;

TEST(XlibConnection, UsesTheLibraryOnlyWhenThereIsADisplay) {
  // The library is on this machine (scripts/setup installs it), so a connection that uses
  // it finds it whole.
  ASSERT_TRUE(os::lnx::x11::xlib().ok) << "libX11.so.6 is missing";
  struct Case {
    const char* what;
    const char* displayVariable;  // null: unset
    std::string named;
    bool usesLibrary;
  } cases[] = {
      {"no display at all", nullptr, "", false},
      {"empty $DISPLAY", "", "", false},
      {"$DISPLAY names one", ":987", "", true},
      {"named by the caller", nullptr, ":987", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    linuxtest::EnvGuard env("DISPLAY", c.displayVariable);
    Connection conn(c.named);
    EXPECT_FALSE(conn);  // nothing listens at :987
    EXPECT_EQ(conn.lib().ok, c.usesLibrary);
    EXPECT_EQ(&conn.lib() == &os::lnx::x11::xlib(), c.usesLibrary);
  }
}

}  // namespace
