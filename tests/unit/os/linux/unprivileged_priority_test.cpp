// What an ordinary user may change: never a nice value it could not put back. These run
// directly as an ordinary user; as root, UnprivilegedRuns starts them again as nobody,
// with and without a nice limit.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "os/linux/process_control.h"
#include "os/linux/programs.h"
#include "sched_test_support.h"
#include "util/strings.h"

namespace {

using namespace schedtest;
using os::Efficiency;
using os::lnx::IoPriority;
using os::lnx::LinuxProcessControl;
namespace lx = os::lnx;

class Unprivileged : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() == 0 || hasCapSysNice())
      GTEST_SKIP() << "runs as an ordinary user (as root, UnprivilegedRuns starts it so)";
    rlimit r{};
    ::getrlimit(RLIMIT_NICE, &r);
    niceLimit = r.rlim_cur == RLIM_INFINITY ? 40 : int(std::min<rlim_t>(r.rlim_cur, 40));
  }
  int niceLimit = 0;
};

TEST_F(Unprivileged, NeverAChangeThatCannotBeUndone) {
  LinuxProcessControl pc;
  const Seen normal{0, lx::kSchedOther, {lx::kIoClassNone, 0}};

  // Held back: the nice value only moves when it may be lowered back to 0.
  Child held = Child::sleeper();
  ASSERT_TRUE(held.started());
  ASSERT_EQ(seen(held.pid()), normal);
  const int group = groupNice(held.pid());
  auto saved = pc.getPriority(held.pid());
  ASSERT_TRUE(saved);
  EXPECT_TRUE(pc.setPriority(held.pid(), os::kPriorityBelowNormal, Efficiency::On));
  const int heldNice = niceLimit >= 20 ? 5 : 0;
  EXPECT_EQ(seen(held.pid()), (Seen{heldNice, lx::kSchedBatch, {lx::kIoClassIdle, 0}}))
      << "nice limit " << niceLimit;
  EXPECT_EQ(groupNice(held.pid()), group) << "groups are only changed with CAP_SYS_ADMIN";
  pc.setPriority(held.pid(), *saved, Efficiency::Default);
  EXPECT_EQ(seen(held.pid()), normal);

  // Raising the target needs the limit to reach -5; without it nothing changes at all.
  Child target = Child::sleeper();
  ASSERT_TRUE(target.started());
  saved = pc.getPriority(target.pid());
  ASSERT_TRUE(saved);
  const bool mayRaise = niceLimit >= 25;
  EXPECT_EQ(pc.setPriority(target.pid(), os::kPriorityHigh, Efficiency::Off), mayRaise);
  const Seen raised{-5, lx::kSchedOther, {lx::kIoClassBE, 0}};
  EXPECT_EQ(seen(target.pid()), mayRaise ? raised : normal);
  if (mayRaise) pc.setPriority(target.pid(), *saved, Efficiency::Default);
  EXPECT_EQ(seen(target.pid()), normal);
}

TEST_F(Unprivileged, AnotherUsersProcessIsReadButNeverChanged) {
  const char* foreign = std::getenv("QV_FOREIGN_PID");
  if (!foreign) GTEST_SKIP() << "no process of another user was handed over (QV_FOREIGN_PID)";
  const pid_t pid = std::atoi(foreign);
  const Seen before = seen(pid);
  LinuxProcessControl pc;
  EXPECT_TRUE(pc.getPriority(pid));
  EXPECT_FALSE(pc.setPriority(pid, os::kPriorityHigh, Efficiency::Off));
  EXPECT_FALSE(pc.setPriority(pid, os::kPriorityBelowNormal, Efficiency::On));
  EXPECT_FALSE(pc.setPriority(pid, 0, Efficiency::On));
  EXPECT_EQ(seen(pid), before);
}

// As root: the two tests above, run by nobody against a process root owns, with
// RLIMIT_NICE 0 (the usual default) and 30 (nice values down to -10 allowed).
class UnprivilegedRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
    if (lx::findOnPath("setpriv").empty() || lx::findOnPath("prlimit").empty())
      GTEST_SKIP() << "setpriv or prlimit (util-linux) is missing";
  }

  void runAsNobody(int limit) {
    // nobody must be able to run this program: a copy in a folder everyone may read.
    linuxtest::TempFolder tmp;
    ::chmod(tmp.path().c_str(), 0755);
    const std::string exe = tmp / "unit_tests";
    std::error_code ec;
    std::filesystem::copy_file("/proc/self/exe", exe, ec);
    ASSERT_FALSE(ec) << ec.message();
    ::chmod(exe.c_str(), 0755);

    Child foreign = Child::sleeper();
    ASSERT_TRUE(foreign.started());
    const Seen before = seen(foreign.pid());
    const std::string nice = "--nice=" + std::to_string(limit) + ":" + std::to_string(limit);
    auto r = lx::LinuxPrograms().runHidden(
        "env", {"QV_FOREIGN_PID=" + std::to_string(foreign.pid()), "prlimit", nice, "setpriv",
                "--reuid=65534", "--regid=65534", "--clear-groups", "--inh-caps=-all", exe,
                "--gtest_filter=Unprivileged.*"});
    EXPECT_TRUE(r.ok()) << r.error << "\n" << r.output;
    // Both ran rather than skipped.
    EXPECT_NE(r.output.find("[  PASSED  ] 2 tests."), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("SKIPPED"), std::string::npos) << r.output;
    EXPECT_EQ(seen(foreign.pid()), before);
  }
};

TEST_F(UnprivilegedRuns, AsNobodyWithoutANiceLimit) { runAsNobody(0); }

TEST_F(UnprivilegedRuns, AsNobodyWithANiceLimit) {
  rlimit r{};
  ::getrlimit(RLIMIT_NICE, &r);
  std::string status = linuxtest::readText("/proc/self/status");
  auto at = status.find("CapEff:");
  const bool capSysResource =
      at != std::string::npos && (std::stoull(status.substr(at + 7), nullptr, 16) & (1ull << 24));
  if (r.rlim_max != RLIM_INFINITY && r.rlim_max < 30 && !capSysResource)
    GTEST_SKIP() << "the hard RLIMIT_NICE is " << r.rlim_max
                 << " and raising it needs CAP_SYS_RESOURCE, which this root lacks";
  runAsNobody(30);
}

}  // namespace
