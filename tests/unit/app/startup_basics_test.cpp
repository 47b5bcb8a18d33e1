/*
 * Tests three startup helpers directly, with no fakes. The first is command-line switch parsing,
 * including which switches make startup wait for the lock. The second is the random access token
 * and the local URL built from it. The third is the process name tables, with their aliases,
 * protected processes and helper names, for both platforms.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "app/access_token.h"
#include "boost/name_tables.h"
#include "app/switches.h"
#include "util/strings.h"

namespace {

TEST(Switches, WholeWordsInAnyCase) {
  struct Case {
    std::vector<std::string> args;
    // version defaults to false, so most cases leave it out.
    bool background, elevated, afterInstall, wait, version = false;
  } cases[] = {
      {{}, false, false, false, false},
      {{"--background"}, true, false, false, false},
      {{"--BackGround"}, true, false, false, false},
      {{"--backgroundx", "-background", "background"}, false, false, false, false},
      {{"x", "--ELEVATED"}, false, true, false, true},
      {{"--after-install", "--background"}, true, false, true, true},
      {{"--after-install=1"}, false, false, false, false},
      {{"--Version"}, false, false, false, false, true},
      {{"--version=1", "-v", "version"}, false, false, false, false, false},
  };
  for (const auto& c : cases) {
    auto s = app::parseSwitches(c.args);
    EXPECT_EQ(s.background, c.background);
    EXPECT_EQ(s.elevated, c.elevated);
    EXPECT_EQ(s.afterInstall, c.afterInstall);
    EXPECT_EQ(s.waitForLock(), c.wait);
    EXPECT_EQ(s.version, c.version);
  }
}

TEST(AccessToken, ThirtyTwoLowerHexDigitsAndFreshEachTime) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    auto t = app::makeAccessToken();
    ASSERT_TRUE(t);
    // Each token must be exactly 32 characters from 0-9 and a-f, and the set checks that 50 calls
    // gave 50 distinct tokens.
    EXPECT_TRUE(std::regex_match(*t, std::regex("[0-9a-f]{32}"))) << *t;
    seen.insert(*t);
  }
  EXPECT_EQ(seen.size(), 50u);
  // The URL puts the token in the t query parameter on the loopback host at the given port.
  EXPECT_EQ(app::makeAppURL(47812, "00ff"), "http://127.0.0.1:47812/?t=00ff");
}

TEST(NameTables, AliasesAndMembership) {
  const auto& w = boosting::windowsNameTables();
  // Several spellings and helper names map to one listed name, and case is folded, as the
  // PythonW.exe case shows.
  EXPECT_EQ(boosting::knownName(w, "Ollama App.exe"), "ollama.exe");
  EXPECT_EQ(boosting::knownName(w, "ollama_llama_server.exe"), "ollama.exe");
  EXPECT_EQ(boosting::knownName(w, "PythonW.exe"), "python.exe");
  EXPECT_EQ(boosting::knownName(w, "blender.exe"), "blender.exe");
  // Exact counts pin the table sizes, so adding or removing an entry fails this test.
  EXPECT_EQ(w.protectedProcesses.size(), 42u);
  EXPECT_TRUE(w.protectedProcesses.count("memory compression"));
  EXPECT_EQ(w.helperNames.size(), 21u);
  EXPECT_EQ(w.helperNames.at("steamwebhelper.exe"), "Steam (window helper)");

  const auto& l = boosting::linuxNameTables();
  // On Linux, a versioned interpreter name maps to its plain name.
  EXPECT_EQ(boosting::knownName(l, "python3.12"), "python");
  EXPECT_EQ(boosting::knownName(l, "ollama_llama_server"), "ollama");
  EXPECT_TRUE(l.protectedProcesses.count("systemd"));
  EXPECT_TRUE(l.protectedProcesses.count("quorvane"));
  // Every table key is lower case, as lookups lower-case the name first.
  for (const auto* t : {&w, &l}) {
    for (const auto& [k, v] : t->processAliases) EXPECT_EQ(k, util::lower(k));
    for (const auto& k : t->protectedProcesses) EXPECT_EQ(k, util::lower(k));
    for (const auto& [k, v] : t->helperNames) EXPECT_EQ(k, util::lower(k));
  }
}

}  // namespace
