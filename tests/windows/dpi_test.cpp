// Per-monitor DPI awareness, where this Windows offers it.
#include <windows.h>

#include <gtest/gtest.h>

#include "os/windows/late_bound.h"
#include "os/windows/run_hidden.h"
#include "support.h"

namespace {

TEST(EnablePerMonitorDpi, MakesAFreshProcessPerMonitorAware) {
  if (!os::win::lateBound<FARPROC>(L"user32.dll", "SetProcessDpiAwarenessContext"))
    GTEST_SKIP() << "this system has no SetProcessDpiAwarenessContext";
  const auto r = wintest::runSelf({"--child-dpi"});
  ASSERT_TRUE(r.ok()) << r.error;
  // "<awareness before> set|unset <awareness after> <last error>"
  if (r.output.find(" unset ") != std::string::npos && r.output.ends_with(" 87"))
    GTEST_SKIP() << "this system does not know the per-monitor v2 context (" << r.output << ")";
  EXPECT_TRUE(r.output.find(" set 2 ") != std::string::npos) << r.output;  // 2: per-monitor aware
}

}  // namespace
