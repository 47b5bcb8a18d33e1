// The XDG base folders for a given environment: unset, empty and relative values fall back,
// absolute ones are taken as they are.
#include "os/linux/parse/xdg_dirs.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using os::lnx::absoluteFolders;
using os::lnx::xdgDirsOf;
using Env = std::map<std::string, std::string>;
using Folders = std::vector<std::string>;

// Hands xdgDirsOf a lookup over env that returns nullptr for names not in the map. The pointers it
// hands back stay valid while env lives, which covers the whole call.
os::lnx::XdgDirs resolve(const Env& env, const char* accountHome = "/home/acct") {
  return xdgDirsOf(
      [&](const char* name) -> const char* {
        auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
      },
      accountHome);
}

// HOME is used only when absolute; otherwise accountHome is used. When both are empty or relative,
// each derived folder is "" unless its own variable is absolute. XDG_CONFIG_HOME and XDG_DATA_HOME
// must be absolute too, or else they become home/.config and home/.local/share.
TEST(XdgDirs, HomeFoldersFollowTheVariablesOrFallBackUnderHome) {
  struct Case {
    const char* name;
    Env env;
    const char* accountHome;
    const char* home;
    const char* configHome;
    const char* dataHome;
  } cases[] = {
      {"all unset",
       {},
       "/home/acct",
       "/home/acct",
       "/home/acct/.config",
       "/home/acct/.local/share"},
      {"HOME wins over the account",
       {{"HOME", "/home/me"}},
       "/home/acct",
       "/home/me",
       "/home/me/.config",
       "/home/me/.local/share"},
      {"empty HOME",
       {{"HOME", ""}},
       "/home/acct",
       "/home/acct",
       "/home/acct/.config",
       "/home/acct/.local/share"},
      {"relative HOME",
       {{"HOME", "me"}},
       "/home/acct",
       "/home/acct",
       "/home/acct/.config",
       "/home/acct/.local/share"},
      {"no home at all", {{"HOME", "me"}}, "", "", "", ""},
      {"relative account home", {}, "acct", "", "", ""},
      {"absolute variables",
       {{"XDG_CONFIG_HOME", "/cfg"}, {"XDG_DATA_HOME", "/data"}},
       "/home/acct",
       "/home/acct",
       "/cfg",
       "/data"},
      {"absolute variables need no home",
       {{"XDG_CONFIG_HOME", "/cfg"}, {"XDG_DATA_HOME", "/data"}},
       "",
       "",
       "/cfg",
       "/data"},
      {"empty variables",
       {{"HOME", "/h"}, {"XDG_CONFIG_HOME", ""}, {"XDG_DATA_HOME", ""}},
       "/home/acct",
       "/h",
       "/h/.config",
       "/h/.local/share"},
      {"relative variables are ignored",
       {{"HOME", "/h"}, {"XDG_CONFIG_HOME", "cfg"}, {"XDG_DATA_HOME", "./data"}},
       "/home/acct",
       "/h",
       "/h/.config",
       "/h/.local/share"},
      {"trailing slashes dropped",
       {{"HOME", "/h//"}, {"XDG_CONFIG_HOME", "/cfg/"}},
       "/home/acct",
       "/h",
       "/cfg",
       "/h/.local/share"},
      {"home at the root", {{"HOME", "/"}}, "/home/acct", "/", "/.config", "/.local/share"},
  };
  // Trailing slashes are stripped ("/h//" becomes "/h"), but a bare "/" stays, which gives
  // "/.config" rather than "//.config".
  for (const auto& c : cases) {
    auto d = resolve(c.env, c.accountHome);
    EXPECT_EQ(d.home, c.home) << c.name;
    EXPECT_EQ(d.configHome, c.configHome) << c.name;
    EXPECT_EQ(d.dataHome, c.dataHome) << c.name;
  }
}

// The two standard folders are used only when XDG_DATA_DIRS is unset or empty. Once it is set, its
// absolute parts are kept in order with trailing slashes cut, and a list of only relative parts
// gives no folders rather than the standard ones.
TEST(XdgDirs, DataFoldersKeepTheirOrderAndDefaultOnlyWhenUnsetOrEmpty) {
  const Folders standard{"/usr/local/share", "/usr/share"};
  struct Case {
    const char* name;
    Env env;
    Folders want;
  } cases[] = {
      {"unset", {}, standard},
      {"empty", {{"XDG_DATA_DIRS", ""}}, standard},
      {"one", {{"XDG_DATA_DIRS", "/opt/share"}}, {"/opt/share"}},
      {"in order", {{"XDG_DATA_DIRS", "/b:/a/:/c"}}, {"/b", "/a", "/c"}},
      {"relative and empty parts left out", {{"XDG_DATA_DIRS", "rel::/x:./y:"}}, {"/x"}},
      {"only relative parts: none", {{"XDG_DATA_DIRS", "rel:other"}}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve(c.env).dataDirs, c.want) << c.name;
}

TEST(XdgDirs, RuntimeFolderOnlyWhenAbsolute) {
  struct Case {
    Env env;
    const char* want;
  } cases[] = {
      {{}, ""},
      {{{"XDG_RUNTIME_DIR", ""}}, ""},
      {{{"XDG_RUNTIME_DIR", "run/user/1000"}}, ""},
      {{{"XDG_RUNTIME_DIR", "/run/user/1000"}}, "/run/user/1000"},
      {{{"XDG_RUNTIME_DIR", "/run/user/1000/"}}, "/run/user/1000"},
  };
  for (const auto& c : cases) {
    // Each case sets at most one variable, so the failure message shows that value, or "(unset)"
    // when the map is empty.
    std::string given = c.env.empty() ? "(unset)" : c.env.begin()->second;
    EXPECT_EQ(resolve(c.env).runtimeDir, c.want) << given;
  }
}

TEST(XdgDirs, AbsoluteFoldersOfAColonList) {
  // Empty and relative items are left out of the colon list.
  EXPECT_EQ(absoluteFolders(""), Folders{});
  EXPECT_EQ(absoluteFolders(":"), Folders{});
  EXPECT_EQ(absoluteFolders("/usr/bin"), Folders{"/usr/bin"});
  EXPECT_EQ(absoluteFolders("/usr/local/bin:bin:/bin/:"), (Folders{"/usr/local/bin", "/bin"}));
}

}  // namespace
