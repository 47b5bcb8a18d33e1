// Finding Edge, its command line, and what may be handed to the default browser.
#include "os/windows/parse/browser_launch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using os::win::browserCommandLine;
using os::win::edgeCandidates;
using os::win::isWebAddress;

using Paths = std::vector<std::string>;

// edgeCandidates appends Microsoft\Edge\Application\msedge.exe to each of the three folders,
// keeping the argument order: x86, Program Files, then local app data.
TEST(EdgeCandidates, InTheOrderOfTheThreeFolders) {
  EXPECT_EQ(edgeCandidates("C:\\Program Files (x86)", "C:\\Program Files",
                           "C:\\Users\\Ann\\AppData\\Local"),
            (Paths{"C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe",
                   "C:\\Program Files\\Microsoft\\Edge\\Application\\msedge.exe",
                   "C:\\Users\\Ann\\AppData\\Local\\Microsoft\\Edge\\Application\\msedge.exe"}));
}

TEST(EdgeCandidates, MissingOrRelativeFoldersAreSkipped) {
  // name only labels the case in failure output.
  struct Case {
    const char* name;
    std::string x86, pf, local;
    Paths expected;
  };
  const std::string tail = "Microsoft\\Edge\\Application\\msedge.exe";
  // Only absolute folders give a candidate, meaning a drive with a separator or a network share;
  // empty, relative and drive-relative ones such as C:PF are dropped, and repeated trailing
  // backslashes collapse into one.
  const Case cases[] = {
      {"none set", "", "", "", {}},
      {"only the 64-bit folder", "", "D:\\Apps", "", {"D:\\Apps\\" + tail}},
      {"trailing separators", "C:\\PF86\\\\", "", "", {"C:\\PF86\\" + tail}},
      {"a drive root", "E:\\", "", "", {"E:\\" + tail}},
      {"relative", "Program Files", "..\\x", "", {}},
      {"drive without a separator", "C:PF", "", "", {}},
      {"network share", "", "", "\\\\server\\home", {"\\\\server\\home\\" + tail}},
  };
  for (const Case& c : cases) EXPECT_EQ(edgeCandidates(c.x86, c.pf, c.local), c.expected) << c.name;
}

TEST(BrowserCommandLine, ProgramFirstThenEachArgumentQuotedWhereNeeded) {
  // Arguments with a space are quoted whole while those without one pass bare; the program path is
  // quoted here only because it holds spaces, as the C:\e.exe calls show.
  EXPECT_EQ(browserCommandLine("C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe",
                               {"--app=http://127.0.0.1:8421/?t=ab12",
                                "--user-data-dir=C:\\Users\\Ann Lee\\Window", "--no-first-run",
                                "--window-size=470,880"}),
            "\"C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe\" "
            "--app=http://127.0.0.1:8421/?t=ab12 \"--user-data-dir=C:\\Users\\Ann Lee\\Window\" "
            "--no-first-run --window-size=470,880");
  // With no arguments the result is the program alone, with no trailing space.
  EXPECT_EQ(browserCommandLine("C:\\e.exe", {}), "C:\\e.exe");
  // A folder ending in a backslash must not escape the closing quote.
  EXPECT_EQ(browserCommandLine("C:\\e.exe", {"--user-data-dir=C:\\A B\\"}),
            "C:\\e.exe \"--user-data-dir=C:\\A B\\\\\"");
}

TEST(IsWebAddress, OnlyPlainHttpAddresses) {
  struct Case {
    const char* url;
    bool ok;
  };
  // Only http and https addresses, in any letter case and with something after the scheme, pass;
  // other schemes, local paths, a leading space, and spaces, quotes, newlines or DEL inside the
  // address fail.
  const Case cases[] = {
      {"http://127.0.0.1:8421/?t=ab12", true},
      {"HTTP://127.0.0.1:8421/widget.html?t=ab12", true},
      {"https://example.org/", true},
      {"http://", false},
      {"", false},
      {"file:///C:/Windows/System32/calc.exe", false},
      {"C:\\Windows\\System32\\calc.exe", false},
      {"ms-settings:display", false},
      {"javascript:alert(1)", false},
      {"http://127.0.0.1/ a", false},
      {"http://127.0.0.1/\"a", false},
      {"http://127.0.0.1/\n", false},
      {"http://127.0.0.1/\x7F", false},
      {" http://127.0.0.1/", false},
  };
  // The url is streamed after a failure to name the case.
  for (const Case& c : cases) EXPECT_EQ(isWebAddress(c.url), c.ok) << c.url;
}

}  // namespace
