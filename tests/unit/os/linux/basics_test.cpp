#include "os/basics.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "os/linux/desktop_entries.h"
#include "os/linux/open_files_limit.h"
#include "unit/os/linux/linux_test_support.h"

namespace {

// Sets environment variables for one test and puts the old values back.

TEST(DataFolders, FollowXdgAndIgnoreRelativeValues) {
  linuxtest::EnvGuard env;
  env.set("HOME", "/home/someone");
  env.set("XDG_CONFIG_HOME", "/cfg");
  env.set("XDG_DATA_HOME", "/data");
  EXPECT_EQ(os::roamingDataBase(), "/cfg");
  EXPECT_EQ(os::localDataBase(), "/data");
  env.set("XDG_CONFIG_HOME", "relative");
  env.set("XDG_DATA_HOME", nullptr);
  EXPECT_EQ(os::roamingDataBase(), "/home/someone/.config");
  EXPECT_EQ(os::localDataBase(), "/home/someone/.local/share");
}

TEST(DataFolders, WithoutHomeUseTheAccountsHome) {
  linuxtest::EnvGuard env;
  env.set("HOME", nullptr);
  env.set("XDG_CONFIG_HOME", nullptr);
  passwd* pw = ::getpwuid(::geteuid());
  ASSERT_NE(pw, nullptr);
  EXPECT_EQ(os::roamingDataBase(), std::string(pw->pw_dir) + "/.config");
}

// Program descriptions are looked up in the same data folders as the program's own data,
// then in the system's, then on PATH.
TEST(DesktopFolders, FollowXdgAndPathLeavingRelativeOnesOut) {
  using Folders = std::vector<std::string>;
  linuxtest::EnvGuard env;
  env.set("HOME", "/home/someone");
  env.set("XDG_DATA_HOME", "/data");
  env.set("XDG_DATA_DIRS", "/opt/share:relative:/usr/share/");
  env.set("PATH", "/usr/bin:bin:/opt/tool/bin");
  os::lnx::DesktopDirs d = os::lnx::userDesktopDirs();
  EXPECT_EQ(d.dataDirs, (Folders{"/data", "/opt/share", "/usr/share"}));
  EXPECT_EQ(d.pathDirs, (Folders{"/usr/bin", "/opt/tool/bin"}));

  env.set("XDG_DATA_HOME", "relative");
  env.set("XDG_DATA_DIRS", nullptr);
  env.set("PATH", "");
  d = os::lnx::userDesktopDirs();
  EXPECT_EQ(d.dataDirs, (Folders{"/home/someone/.local/share", "/usr/local/share", "/usr/share"}));
  EXPECT_EQ(d.pathDirs, (Folders{"/usr/local/bin", "/usr/bin", "/bin"}));
}

}  // namespace

// In a child, so that the test program's own limit stays as it was.
TEST(OpenFilesLimit, TheSoftLimitIsRaisedToTheHardOne) {
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit lim{};
    if (::getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_max < 64) ::_exit(2);
    lim.rlim_cur = lim.rlim_max / 2;  // a desktop's 1,024 below a hard limit far above it
    if (::setrlimit(RLIMIT_NOFILE, &lim) != 0) ::_exit(3);
    if (!os::lnx::raiseOpenFilesLimit()) ::_exit(4);
    rlimit now{};
    if (::getrlimit(RLIMIT_NOFILE, &now) != 0) ::_exit(5);
    ::_exit(now.rlim_cur == lim.rlim_max ? 0 : 6);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
