// Quoting arguments for a Windows command line.
#include "os/windows/parse/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "unit/os/windows/parse/split_command_line.h"

namespace {

using wintest::splitLikeTheRuntime;

// One argument and the exact text quoteArg must produce for it; the strings use C++ escapes, so
// \\\" in the source is a backslash followed by a quote.
struct QuoteCase {
  std::string arg;
  std::string quoted;
};

// A run of backslashes stays literal unless a quote follows it. Before an inner quote, a run of n
// backslashes becomes 2n+1 backslashes and the quote, so one becomes three. Before the closing
// quote that quoteArg adds, the run is doubled. An argument with no blank, tab, newline or quote
// comes back unchanged, and the empty one becomes two quotes.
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
  // The empty middle argument must stay as a pair of quotes, or splitting the line again would
  // lose it.
  EXPECT_EQ(os::win::joinArgs({"a", "", "b c"}), "a \"\" \"b c\"");
}

// A round trip rather than fixed texts: whatever joinArgs builds, splitLikeTheRuntime must give
// back the same list, which covers mixes the table above does not.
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
