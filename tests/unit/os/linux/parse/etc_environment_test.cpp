/*
 * Checks etcEnvironmentEntries, which reads /etc/environment text as name and value pairs, one per
 * line. It accepts an optional export prefix, strips one pair of matching quotes, cuts the value
 * at a # and trims spaces, and skips any line whose name is not a plain identifier.
 */
#include "os/linux/parse/etc_environment.h"

#include <gtest/gtest.h>

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

TEST(EtcEnvironment, ReadsAssignmentsAsALoginDoes) {
  struct Case {
    const char* text;
    Entries want;
  };
  const Case cases[] = {
      {"PATH=\"/usr/local/bin:/usr/bin\"\n", {{"PATH", "/usr/local/bin:/usr/bin"}}},
      {"OLLAMA_MODELS='/srv/models'\n", {{"OLLAMA_MODELS", "/srv/models"}}},
      {"OLLAMA_HOST=0.0.0.0:11434", {{"OLLAMA_HOST", "0.0.0.0:11434"}}},  // no final newline
      {"export OLLAMA_FLASH_ATTENTION=1\n", {{"OLLAMA_FLASH_ATTENTION", "1"}}},
      {"export\tA=1\n", {{"A", "1"}}},
      {"  A=spaced \r\n", {{"A", "spaced"}}},
      {"A=1 # why\n", {{"A", "1"}}},
      {"A=\"x#y\"\n", {{"A", "\"x"}}},             // a "#" ends the line inside quotes too
      {"A=\"mixed'\n", {{"A", "\"mixed'"}}},       // unmatched quotes stay
      {"A=\"\"\n", {{"A", ""}}},
      {"A=\n", {{"A", ""}}},
      {"A=a=b\n", {{"A", "a=b"}}},
      {"A=$HOME/x\n", {{"A", "$HOME/x"}}},          // nothing expands
      {"A=1\nB=2\nA=3\n", {{"A", "3"}, {"B", "2"}}},  // a later line wins, first place kept
      {"exportA=1\n", {{"exportA", "1"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(os::lnx::etcEnvironmentEntries(c.text), c.want) << c.text;
}

// A dash or space in the name, a space before the equals sign, or export with no assignment each
// void the line; a name holding a NUL byte is refused too.
TEST(EtcEnvironment, IgnoresCommentsBlanksAndBadLines) {
  const char* text =
      "# comment\n"
      "   # indented comment\n"
      "\n"
      "\t\n"
      "no assignment\n"
      "=value\n"
      "BAD-NAME=1\n"
      "BAD NAME=1\n"
      "SPACED = 1\n"
      "export\n"
      "export =1\n"
      "unset OLLAMA_HOST\n"
      "GOOD=1\n";
  EXPECT_EQ(os::lnx::etcEnvironmentEntries(text), (Entries{{"GOOD", "1"}}));
  EXPECT_TRUE(os::lnx::etcEnvironmentEntries("").empty());
  EXPECT_TRUE(os::lnx::etcEnvironmentEntries(std::string_view("A\0=1\n", 5)).empty());
}

}  // namespace
