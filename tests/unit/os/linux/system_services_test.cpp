/*
 * Checks the cgroup-based system-service test in three layers. It parses the unified ("0::") line
 * of a /proc/<pid>/cgroup text, then sorts a cgroup path into service or not, then runs
 * CgroupServices over a fake proc tree in a temporary folder. The fixture writes one cgroup file
 * and one stat file per pid. isSystemService takes a pid and a creation time in 100-nanosecond
 * units, which must match the stat file's start ticks. A zero time is not compared, and a process
 * whose time differs or that has no files gets true.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "os/linux/parse/cgroup.h"
#include "os/linux/system_services.h"
#include "unit/app/settings_samples.h"

namespace {

// Only a line that begins exactly with "0::" counts, wherever it sits among version-1 lines. A
// final newline is not required. A leading character ("x0::"), a version-1-only file or empty text
// give nothing.
TEST(CgroupTest, TheUnifiedLineNamesThePlace) {
  struct Case {
    const char* text;
    const char* path;  // nullptr: none
  } cases[] = {
      {"0::/user.slice/user-1000.slice/session-2.scope\n",
       "/user.slice/user-1000.slice/session-2.scope"},
      {"12:pids:/user.slice\n1:name=systemd:/x\n0::/system.slice/cron.service\n",
       "/system.slice/cron.service"},
      {"0::/init.scope", "/init.scope"},
      {"0::/\n", "/"},
      {"10:cpu:/system.slice/ssh.service\n", nullptr},  // version 1 only
      {"", nullptr},
      {"x0::/system.slice/a.service\n", nullptr},
  };
  for (const auto& c : cases) {
    auto path = os::lnx::unifiedCgroupPath(c.text);
    if (c.path == nullptr) {
      EXPECT_FALSE(path) << c.text;
    } else {
      ASSERT_TRUE(path) << c.text;
      EXPECT_EQ(*path, c.path);
    }
  }
}

// Matching goes by whole path components: "/system.slice" and what lies under it,
// "/machine.slice/..." and "/init.scope" count, but "/system.slicer" and "/init.scoped" don't.
// User slices, container paths, "/" and "" are not services.
TEST(CgroupTest, ServicesAreTheSystemMachineAndInitParts) {
  struct Case {
    const char* path;
    bool service;
  } cases[] = {
      {"/system.slice/cron.service", true},
      {"/system.slice/qvtest.service", true},
      {"/system.slice", true},
      {"/machine.slice/machine-qemu.scope", true},
      {"/init.scope", true},
      {"/user.slice/user-1000.slice/user@1000.service/app.slice/app-firefox.scope", false},
      {"/user.slice/user-1000.slice/session-2.scope", false},
      {"/system.slicer/x.service", false},
      {"/init.scoped", false},
      {"/", false},  // no service manager's layout: nothing is left out
      {"/docker/4f2a", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(os::lnx::isServiceCgroup(c.path), c.service) << c.path;
}

// A proc/ tree with one process's cgroup and stat files.
class ServicesTree : public ::testing::Test {
 protected:
  // Writes proc/<pid>/cgroup, and a stat line whose 22nd field (after "(app)" and the fixed
  // filler) is startTicks.
  void process(uint32_t pid, const std::string& cgroup, uint64_t startTicks) {
    const auto dir = std::filesystem::path(folder.str()) / "proc" / std::to_string(pid);
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "cgroup") << cgroup;
    std::ofstream(dir / "stat") << pid << " (app) S 1 1 1 0 -1 4194304 100 0 0 0 5 5 0 0 20 0 1 0 "
                                << startTicks << " 1000 100 18446744073709551615\n";
  }
  // Converts ticks to 100 ns units. At 100 ticks a second each tick is 100000 units, so 500 ticks
  // give 50000000.
  int64_t createTime(uint64_t startTicks) {
    return int64_t(startTicks * (10'000'000 / uint64_t(::sysconf(_SC_CLK_TCK))));
  }
  // Root given to CgroupServices, which reads proc/<pid>/ beneath it.
  settings_samples::TempFolder folder;
};

// Pid 10 sits in a system.slice service, so the answer is true. Pid 11 sits in a session scope, so
// the answer is false with its own time or with 0. A time one tick off (601) or a pid with no
// files (12) is taken as some other process and answered true.
TEST_F(ServicesTree, AnswersForTheNamedProcessOnly) {
  process(10, "0::/system.slice/qvtest.service\n", 500);
  process(11, "0::/user.slice/user-1000.slice/session-2.scope\n", 600);
  os::lnx::CgroupServices services(folder.str());
  EXPECT_TRUE(services.isSystemService(10, createTime(500)));
  EXPECT_FALSE(services.isSystemService(11, createTime(600)));
  EXPECT_FALSE(services.isSystemService(11, 0));
  // Another process under the pid, or none: left alone.
  EXPECT_TRUE(services.isSystemService(11, createTime(601)));
  EXPECT_TRUE(services.isSystemService(12, 0));
}

}  // namespace
