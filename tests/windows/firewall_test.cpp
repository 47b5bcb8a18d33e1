// Block rules through the real "runas" start, with a recording child in netsh's place: the
// child's own C runtime must read each value back as one argument; and the check after a
// failed removal, read from a real child's output.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "os/windows/elevation.h"
#include "os/windows/firewall.h"
#include "os/windows/parse/command_line.h"
#include "os/windows/run_hidden.h"
#include "support.h"

namespace {

using namespace os::win;

// The entire file as bytes, empty when it can't be opened.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The same length:value lines the child writes for --child-write-args, so an argument that quoting
// split or merged changes the length prefix.
std::string asRecorded(const std::vector<std::string>& args) {
  std::string text;
  for (const auto& a : args) text += std::to_string(a.size()) + ":" + a + "\n";
  return text;
}

TEST(WinFirewall, NetshReadsEachValueAsOneArgument) {
  // One real elevated start decides whether this shell carries out runas at all.
  if (!runElevated(wintest::selfPath(), "--child-exit 0"))
    GTEST_SKIP() << "the shell here does not carry out \"runas\"";
  wintest::TempDir dir;
  int n = 0;
  std::string file;
  FirewallTools tools;
  // This path is never started: the elevated hook below only checks that it was passed.
  tools.netsh = "C:\\never\\netsh.exe";
  // Stands in for the elevated netsh start. Each call gets a new record file (args0, args1, …) and
  // runs this test program elevated with the parameters appended unchanged, so the child's C
  // runtime splits them the way netsh would receive them.
  tools.elevated = [&](const std::string& program, const std::string& params) {
    EXPECT_EQ(program, "C:\\never\\netsh.exe");
    file = dir.path() + "\\args" + std::to_string(n++);
    return runElevated(wintest::selfPath(), "--child-write-args " + quoteArg(file) + " " + params);
  };
  auto firewall = makeFirewall(tools);
  // Two spaces in a row and non-ASCII bytes, which must survive quoting and conversion unchanged.
  const std::string rule = "Quorvane - Block Toms Tool  Co caf\xc3\xa9";
  // A path with spaces, an ampersand, a long run of x and non-ASCII bytes.
  const std::string path =
      "C:\\Program Files\\Tool & Co\\" + std::string(70, 'x') + "\xe6\x97\xa5.exe";
  // With an empty address, the rule blocks by program.
  ASSERT_TRUE(firewall->add({rule, path, ""}));
  // file names the latest record, and its .done companion shows that the child has finished.
  ASSERT_TRUE(wintest::waitFor([&] { return wintest::fileExists(file + ".done"); }));
  EXPECT_EQ(readAll(file),
            asRecorded({"advfirewall", "firewall", "add", "rule", "name=" + rule, "dir=out",
                        "action=block", "program=" + path, "enable=yes"}));
  // With an empty program and an address, the rule uses remoteip instead.
  ASSERT_TRUE(firewall->add({"Quorvane - Block 2001:db8::1", "", "2001:db8::1"}));
  ASSERT_TRUE(wintest::waitFor([&] { return wintest::fileExists(file + ".done"); }));
  EXPECT_EQ(readAll(file), asRecorded({"advfirewall", "firewall", "add", "rule",
                                       "name=Quorvane - Block 2001:db8::1", "dir=out",
                                       "action=block", "remoteip=2001:db8::1", "enable=yes"}));
  // A removal sends only the rule name.
  EXPECT_TRUE(firewall->remove(rule, {}, {}));
  ASSERT_TRUE(wintest::waitFor([&] { return wintest::fileExists(file + ".done"); }));
  EXPECT_EQ(readAll(file),
            asRecorded({"advfirewall", "firewall", "delete", "rule", "name=" + rule}));
}

TEST(WinFirewall, AFailedRemovalCountsAsDoneOnlyWhenTheCheckRanAndFoundNothing) {
  struct Case {
    std::vector<std::string> says;  // what the checking child prints (none: it can't start)
    bool gone;
  } cases[] = {
      {{"No rules match the specified criteria."}, true},
      {{"Rule Name: Quorvane - Block Tool"}, false},
      {{"Regelname: Quorvane - Block Tool"}, false},
      {{}, false},
  };
  // Only the no-match text counts as gone; a listed rule, in any language, or a check that never
  // ran does not.
  for (const Case& c : cases) {
    FirewallTools tools;
    tools.netsh = "C:\\never\\netsh.exe";
    // The elevated delete is refused, so remove has to decide from the hidden "show rule" check.
    tools.elevated = [](const std::string&, const std::string&) { return false; };  // refused
    std::vector<std::string> asked;
    tools.hidden = [&](const std::string&, const std::vector<std::string>& args) {
      asked = args;
      // A start that fails, for the case with no output at all.
      if (c.says.empty()) return runHidden("C:\\no\\such\\program.exe", {});
      // --child-echo-args makes this test program print its arguments, playing netsh's show
      // output.
      std::vector<std::string> child{"--child-echo-args"};
      child.insert(child.end(), c.says.begin(), c.says.end());
      return runHidden(wintest::selfPath(), child);
    };
    EXPECT_EQ(makeFirewall(tools)->remove("Quorvane - Block Tool", {}, {}), c.gone)
        << (c.says.empty() ? "no check" : c.says[0]);
    EXPECT_EQ(asked, (std::vector<std::string>{"advfirewall", "firewall", "show", "rule",
                                               "name=Quorvane - Block Tool"}));
  }
}

}  // namespace
