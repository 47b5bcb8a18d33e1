/*
 * Checks the environment.d helpers: environmentDOrder chooses which files are read and in what
 * order, applyEnvironmentD runs one file's assignments into an EnvMap with shell-like expansion,
 * and environmentDEntries, renderEnvironmentD and plainEnvironmentValue read, write and vet
 * entries when a file is rewritten.
 */
#include "os/linux/parse/environment_d.h"

#include <gtest/gtest.h>

namespace {

using os::lnx::EnvMap;

// Only names ending in .conf that do not start with a dot are kept, sorted by name.
TEST(EnvironmentD, FilesAreReadInNameOrderConfOnly) {
  EXPECT_EQ(os::lnx::environmentDOrder({"60-b.conf", "50-quorvane-ollama.conf", "README", ".x.conf",
                                        "10-a.conf", "70.conf.bak"}),
            (std::vector<std::string>{"10-a.conf", "50-quorvane-ollama.conf", "60-b.conf"}));
}

// Lines run in order, so A=again-$A sees the A set above; ${X:-y} gives y when X is unset, ${X:+y}
// gives y when it is set, and a backslash keeps a dollar literal.
TEST(EnvironmentD, AssignmentsExpandEarlierValues) {
  EnvMap env = {{"HOME", "/home/u"}};
  os::lnx::applyEnvironmentD(
      "# comment\n"
      "\n"
      "OLLAMA_MODELS=${HOME}/models\n"
      "A=$HOME/a\n"
      "B=${UNSET:-fallback}\n"
      "C=${HOME:+set}\n"
      "D=${UNSET:+never}\n"
      "  E = spaced  \n"
      "F=\"quoted value\"\n"
      "not an assignment\n"
      "1BAD=x\n"
      "G=$\n"
      "H=a\\$HOME\n"
      "A=again-$A\n",
      env);
  EXPECT_EQ(env["OLLAMA_MODELS"], "/home/u/models");
  EXPECT_EQ(env["A"], "again-/home/u/a");
  EXPECT_EQ(env["B"], "fallback");
  EXPECT_EQ(env["C"], "set");
  EXPECT_EQ(env["D"], "");
  EXPECT_EQ(env["E"], "spaced");
  EXPECT_EQ(env["F"], "quoted value");
  EXPECT_EQ(env["G"], "$");
  EXPECT_EQ(env["H"], "a$HOME");
  EXPECT_EQ(env.count("1BAD"), 0u);
}

TEST(EnvironmentD, RewritingKeepsOtherEntriesAndRefusesUnsafeValues) {
  // A repeated key keeps its first place with its later value, and rendering then reading gives
  // the same list.
  auto entries = os::lnx::environmentDEntries("# x\nA=1\nB=two\nA=3\n");
  EXPECT_EQ(entries, (std::vector<std::pair<std::string, std::string>>{{"A", "3"}, {"B", "two"}}));
  std::string text = os::lnx::renderEnvironmentD(entries);
  EXPECT_EQ(os::lnx::environmentDEntries(text), entries);
  for (const char* bad : {"a\nB=1", "a\rb", "$HOME", "a\\b", "\"q\"", "'q'", " lead", "trail "})
    EXPECT_FALSE(os::lnx::plainEnvironmentValue(bad)) << bad;
  EXPECT_FALSE(os::lnx::plainEnvironmentValue(std::string("a\0b", 3)));
  for (const char* good : {"", "30m", "q8_0", "1", "-1", "/home/u/models"})
    EXPECT_TRUE(os::lnx::plainEnvironmentValue(good)) << good;
}

}  // namespace
