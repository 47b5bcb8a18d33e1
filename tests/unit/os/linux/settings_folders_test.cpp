// The data folders follow the XDG variables and are created with their parents.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "settings/settings_store.h"
#include "unit/app/settings_samples.h"
#include "unit/os/linux/linux_test_support.h"

namespace {

namespace fs = std::filesystem;

// Sets or clears an environment variable for one test and puts it back afterwards.

TEST(SettingsFolders, FollowXdgFoldersAndCreateMissingParents) {
  settings_samples::TempFolder tmp;
  std::string config = tmp.str() + "/a/b/config";
  std::string data = tmp.str() + "/c/data";
  // The guard sets the variable for this test and restores it on scope exit.
  linuxtest::EnvGuard c("XDG_CONFIG_HOME", config.c_str());
  linuxtest::EnvGuard d("XDG_DATA_HOME", data.c_str());

  // "Quorvane" is appended, and the missing parents a and b are created too.
  EXPECT_EQ(app::appDataDir(), config + "/Quorvane");
  EXPECT_EQ(app::localDataDir(), data + "/Quorvane");
  EXPECT_TRUE(fs::is_directory(config + "/Quorvane"));
  EXPECT_TRUE(fs::is_directory(data + "/Quorvane"));

  // Created again on every call.
  fs::remove_all(tmp.path() / "a");
  // Each call creates the folder again.
  EXPECT_EQ(app::appDataDir(), config + "/Quorvane");
  EXPECT_TRUE(fs::is_directory(config + "/Quorvane"));
}

TEST(SettingsFolders, FallBackToHomeWithoutXdgVariables) {
  settings_samples::TempFolder tmp;
  linuxtest::EnvGuard h("HOME", tmp.str().c_str());
  // nullptr clears the variable, so the config folder falls back to HOME/.config.
  linuxtest::EnvGuard c("XDG_CONFIG_HOME", nullptr);
  // A relative value is ignored and HOME/.local/share is used.
  linuxtest::EnvGuard d("XDG_DATA_HOME", "relative/ignored");

  EXPECT_EQ(app::appDataDir(), tmp.str() + "/.config/Quorvane");
  EXPECT_EQ(app::localDataDir(), tmp.str() + "/.local/share/Quorvane");
  EXPECT_TRUE(fs::is_directory(tmp.path() / ".local/share/Quorvane"));
}

TEST(SettingsFolders, FailureToCreateIsIgnored) {
  settings_samples::TempFolder tmp;
  std::string blocker = tmp.str() + "/file";
  { std::ofstream(blocker) << "x"; }
  linuxtest::EnvGuard c("XDG_CONFIG_HOME", blocker.c_str());
  // A regular file blocks creation, yet the path is still returned and no error is raised.
  EXPECT_EQ(app::appDataDir(), blocker + "/Quorvane");
  EXPECT_FALSE(fs::exists(blocker + "/Quorvane"));
}

}  // namespace
