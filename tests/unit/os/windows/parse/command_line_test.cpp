// Quoting arguments for a Windows command line.
#include "os/windows/parse/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// How the C runtime (and CommandLineToArgvW for every argument after the first) splits
// a command line: blanks and tabs separate arguments outside quotes; 2n backslashes
// before a quote give n backslashes and the quote toggles quoting; 2n+1 give n and a
// literal quote; backslashes elsewhere are literal; "" inside quotes is a literal quote.
std::vector<std::string> splitLikeTheRuntime(const std::string& s) {
  std::vector<std::string> args;
  size_t i = 0;
  const size_t n = s.size();
  for (;;) {
    while (i < n && (s[i] == ' ' || s[i] == '\t')) ++i;
    if (i >= n) break;
    std::string arg;
    bool quoted = false;
    while (i < n && (quoted || (s[i] != ' ' && s[i] != '\t'))) {
      if (s[i] == '\\') {
        size_t k = 0;
        while (i < n && s[i] == '\\') ++k, ++i;
        if (i < n && s[i] == '"') {
          arg.append(k / 2, '\\');
          if (k % 2 == 1) {
            arg += '"';
            ++i;
          }
        } else {
          arg.append(k, '\\');
        }
      } else if (s[i] == '"') {
        if (quoted && i + 1 < n && s[i + 1] == '"') {
          arg += '"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        arg += s[i++];
      }
    }
    args.push_back(arg);
  }
  return args;
}

struct QuoteCase {
  std::string arg;
  std::string quoted;
};

TEST(QuoteArg, QuotesOnlyWhatNeedsIt) {
  const QuoteCase cases[] = {
      {"plain", "plain"},
      {"", "\"\""},
      {"two words", "\"two words\""},
      {"tab\there", "\"tab\there\""},
      {"line\nbreak", "\"line\nbreak\""},
      {"a\"b", "\"a\\\"b\""},
      {"\"", "\"\\\"\""},
      {"C:\\dir\\file.txt", "C:\\dir\\file.txt"},  // backslashes alone are literal
      {"trailing\\", "trailing\\"},
      {"C:\\Program Files\\", "\"C:\\Program Files\\\\\""},  // doubled before the closing quote
      {"a\\\"b", "\"a\\\\\\\"b\""},                          // one backslash + quote: 3 + quote
      {"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},                    // two backslashes + quote: 5 + quote
      {"back\\\\ slash", "\"back\\\\ slash\""},              // not before a quote: unchanged
      {"/select,\"x y\"", "\"/select,\\\"x y\\\"\""},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(os::win::quoteArg(c.arg), c.quoted) << "argument: " << c.arg;
}

TEST(QuoteArg, JoinsWithSingleBlanks) {
  EXPECT_EQ(os::win::joinArgs({}), "");
  EXPECT_EQ(os::win::joinArgs({"a", "", "b c"}), "a \"\" \"b c\"");
}

TEST(QuoteArg, EveryArgumentListSurvivesTheRuntimeSplit) {
  const std::vector<std::vector<std::string>> lists = {
      {"simple"},
      {""},
      {"", "", ""},
      {"has space", "has\ttab", "has\"quote"},
      {"C:\\Program Files\\", "\\\\server\\share\\", "\\"},
      {"\\\"", "\\\\\"", "\"\\", "\"\"", "a\\\\\\\"b\\\\"},
      {"end with quote\"", "\"start with quote", " leading and trailing "},
      {"/select,\"C:\\x y\\z.txt\"", "--flag=\"v a l\"", "-x"},
      {"mixed \\\" \\\\\" \\\\\\\" done\\\\"},
      {"\xe6\x97\xa5\xe6\x9c\xac \xc3\xa9", "emoji\xf0\x9f\x98\x80"},
  };
  for (const auto& args : lists) {
    const std::string line = os::win::joinArgs(args);
    EXPECT_EQ(splitLikeTheRuntime(line), args) << "command line: " << line;
  }
}

}  // namespace
