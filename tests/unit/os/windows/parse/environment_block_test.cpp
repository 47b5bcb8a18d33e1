/*
 * These tests convert between a UTF-16 environment block and UTF-8 NAME=value strings. In the
 * block each entry ends with a zero and an empty entry ends the whole block. The tests go both
 * ways, and also through a full round trip.
 */
#include "os/windows/parse/environment_block.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

TEST(EnvironmentBlock, EntriesAreReadUpToTheEmptyOne) {
  // The JUNK entry after the empty one must be ignored, and the =C: entry shows that a leading
  // equals sign is kept when reading.
  std::u16string block = u"=C:=C:\\work\0PATH=C:\\Windows\0Name=\u00e9t\u00e9\0\0JUNK=1\0"s;
  EXPECT_EQ(os::win::environmentEntries(block),
            (std::vector<std::string>{"=C:=C:\\work", "PATH=C:\\Windows", "Name=\xc3\xa9t\xc3\xa9"}));
  EXPECT_TRUE(os::win::environmentEntries(u"\0\0"s).empty());
  EXPECT_TRUE(os::win::environmentEntries(u""s).empty());
  // A block cut short without its ending still gives its entries.
  EXPECT_EQ(os::win::environmentEntries(u"A=1\0B=2"s), (std::vector<std::string>{"A=1", "B=2"}));
}

TEST(EnvironmentBlock, LaterEntryWinsIgnoringCaseAndTheBlockIsSorted) {
  // Building drops noequals and =bad. It keeps the last value for each name, compared without case
  // and spelled as in that last entry, and sorts the entries without regard to case: b,
  // ollama_host, PATH.
  std::u16string block = os::win::environmentBlock(
      {"Path=C:\\one", "OLLAMA_HOST=127.0.0.1", "b=1", "PATH=C:\\two", "noequals", "=bad", "ollama_host=0"});
  EXPECT_EQ(block, u"b=1\0ollama_host=0\0PATH=C:\\two\0\0"s);
  EXPECT_EQ(os::win::environmentBlock({}), u"\0\0"s);
  EXPECT_EQ(os::win::environmentEntries(os::win::environmentBlock({"X=\xc3\xa9"})),
            (std::vector<std::string>{"X=\xc3\xa9"}));
}

}  // namespace
