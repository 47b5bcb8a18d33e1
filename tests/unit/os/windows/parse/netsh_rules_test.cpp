// netsh's parameters for block rules, split as netsh's C runtime splits them: each value
// must come back as exactly one argument, whatever blanks, "&", length or non-ASCII
// characters it holds.
#include "os/windows/parse/netsh_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "unit/os/windows/parse/split_command_line.h"

namespace {

using wintest::splitLikeTheRuntime;
using Args = std::vector<std::string>;

// Each case builds a line and splits it the way the runtime would. The name= and program= values
// must come back intact as one argument each, whatever doubled blanks, "&", length, UTF-8 or
// trailing backslash they hold.
TEST(NetshRules, ProgramRulesKeepNameAndPathAsOneArgumentEach) {
  // A 77-character rule name: the 17-character prefix plus 60 letters.
  const std::string seventy = "Quorvane - Block " + std::string(60, 'n');
  struct Case {
    std::string rule, path;
  } cases[] = {
      {"Quorvane - Block Toms Tool  Co", "C:\\Program Files\\Tool & Co\\tool.exe"},
      {seventy, "C:\\" + std::string(70, 'p') + "\\x.exe"},
      {"Quorvane - Block Caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac",
       "C:\\Users\\J\xc3\xbcrgen\\\xe6\x97\xa5.exe"},
      {"Quorvane - Block a&b", "C:\\a&b\\c.exe"},
      {"Quorvane - Block tail", "C:\\odd\\"},  // a closing backslash must not escape the quote
  };
  // The expected vector is fixed except for the two values, so any text leaking across argument
  // boundaries changes its length or order.
  for (const Case& c : cases) {
    const std::string line = os::win::netshBlockProgram(c.rule, c.path);
    EXPECT_EQ(splitLikeTheRuntime(line),
              (Args{"advfirewall", "firewall", "add", "rule", "name=" + c.rule, "dir=out",
                    "action=block", "program=" + c.path, "enable=yes"}))
        << line;
  }
  // The shape netsh documents.
  EXPECT_EQ(os::win::netshBlockProgram("Quorvane - Block X", "C:\\x.exe"),
            "advfirewall firewall add rule name=\"Quorvane - Block X\" dir=out action=block "
            "program=\"C:\\x.exe\" enable=yes");
}

// The address rule's values need no quotes to stay whole, so the IPv6 colons pass through
// unchanged.
TEST(NetshRules, ServerRulesAndDeletionByName) {
  EXPECT_EQ(splitLikeTheRuntime(
                os::win::netshBlockAddress("Quorvane - Block 2001:db8::1", "2001:db8::1")),
            (Args{"advfirewall", "firewall", "add", "rule", "name=Quorvane - Block 2001:db8::1",
                  "dir=out", "action=block", "remoteip=2001:db8::1", "enable=yes"}));
  // Quotes and control characters of a (hand-edited) name never reach netsh.
  const std::string edited = "Quorvane - Block \"x\" dir=in\r\n & y";
  // The expected name shows the cleaning rule. Double quotes and the CR/LF are dropped, not
  // replaced, so "dir=in\r\n & y" becomes "dir=in & y". Spaces, "=" and "&" stay inside the single
  // name= argument.
  EXPECT_EQ(
      splitLikeTheRuntime(os::win::netshDeleteRule(edited)),
      (Args{"advfirewall", "firewall", "delete", "rule", "name=Quorvane - Block x dir=in & y"}));
  // netshShowRule returns the argument vector directly rather than a command line, and applies the
  // same cleaning to the name.
  EXPECT_EQ(os::win::netshShowRule(edited), (Args{"advfirewall", "firewall", "show", "rule",
                                                  "name=Quorvane - Block x dir=in & y"}));
}

// The rule counts as present when its full name appears on a line of the listing, whatever the
// language of the label before it. A "no match" message in any language counts as absent.
TEST(NetshRules, TheCheckReadsTheRuleFromNetshsOutput) {
  const std::string rule = "Quorvane - Block Tool";
  struct Case {
    const char* output;
    bool there;
  } cases[] = {
      {"\r\nRule Name:                            Quorvane - Block Tool\r\n-----\r\nEnabled: "
       "Yes\r\n",
       true},
      {"\r\nRegelname:                            Quorvane - Block Tool\r\n", true},  // German
      {"No rules match the specified criteria. \r\n", false},
      {"Es wurden keine Regeln gefunden, die den angegebenen Kriterien entsprechen.\r\n", false},
  };
  // The output is streamed on failure, so the case that broke shows in the log.
  for (const Case& c : cases)
    EXPECT_EQ(os::win::netshShowsRule(c.output, rule), c.there) << c.output;
}

}  // namespace
