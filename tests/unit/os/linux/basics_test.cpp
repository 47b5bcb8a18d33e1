#include "os/basics.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace {

// Sets environment variables for one test and puts the old values back.
class EnvGuard {
 public:
  void set(const char* name, const char* value) {
    if (!saved_.count(name)) {
      const char* old = std::getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  ~EnvGuard() {
    for (auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST(DataFolders, FollowXdgAndIgnoreRelativeValues) {
  EnvGuard env;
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
  EnvGuard env;
  env.set("HOME", nullptr);
  env.set("XDG_CONFIG_HOME", nullptr);
  passwd* pw = ::getpwuid(::geteuid());
  ASSERT_NE(pw, nullptr);
  EXPECT_EQ(os::roamingDataBase(), std::string(pw->pw_dir) + "/.config");
}

}  // namespace
