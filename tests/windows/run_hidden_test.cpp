// Running console programs hidden: real child processes (this test program in one of
// its child parts, and the system's cmd.exe).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/windows/factory.h"
#include "os/windows/run_hidden.h"
#include "os/windows/text.h"
#include "support.h"

namespace {

using os::win::runHidden;

// Builds the child's expected output, with lines alternating "out i" and "err i" from 0;
// chatter(3) is "out 0\nerr 1\nout 2\n".
std::string chatter(int lines) {
  std::string s;
  for (int i = 0; i < lines; ++i) s += (i % 2 == 0 ? "out " : "err ") + std::to_string(i) + "\n";
  return s;
}

// Reads the LEN:TEXT lines the echoing child prints.
std::vector<std::string> parseEcho(const std::string& out) {
  std::vector<std::string> args;
  size_t i = 0;
  while (i < out.size()) {
    const size_t colon = out.find(':', i);
    if (colon == std::string::npos) break;
    // The decimal length before the colon decides how much text is taken, so colons, quotes or
    // newlines inside an argument do not end it early.
    const size_t len = std::stoul(out.substr(i, colon - i));
    args.push_back(out.substr(colon + 1, len));
    // Skips the text and one separator after it. For "5:plain\n0:\n" the arguments are "plain" and
    // "", with i moving 0, 8, 11.
    i = colon + 1 + len + 1;
  }
  return args;
}

TEST(RunHidden, BothStreamsArriveInWriteOrder) {
  // 20000 lines are far more than a pipe holds, so the child blocks unless we read
  // while it runs.
  const auto r = wintest::runSelf({"--child-chatter", "20000", "0"});
  EXPECT_TRUE(r.ok()) << r.error;
  // The output has to match byte for byte, so lines from both streams must come back merged in the
  // order they were written.
  EXPECT_EQ(r.output, chatter(20000));
}

TEST(RunHidden, ANonZeroExitCodeIsAnErrorAndKeepsTheOutput) {
  const auto r = wintest::runSelf({"--child-chatter", "4", "3"});
  EXPECT_EQ(r.error, "exit status 3");
  EXPECT_EQ(r.output, chatter(4));
  // Here the exit code is reported in hexadecimal: -1073741819 read as an unsigned 32-bit value is
  // 0xC0000005, while the code 3 above is reported in decimal.
  const auto crash = wintest::runSelf({"--child-exit", "-1073741819"});
  EXPECT_EQ(crash.error, "exit status 0xc0000005");
}

TEST(RunHidden, AProgramThatCannotStartIsAnError) {
  // Three ways of failing to start: a name not found on the path, a full path into a missing
  // folder, and an empty name.
  auto r = runHidden("quorvane-no-such-program", {});
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.output, "");
  r = runHidden("C:\\no\\such\\folder\\tool.exe", {"x"});
  EXPECT_FALSE(r.ok());
  r = runHidden("", {});
  EXPECT_FALSE(r.ok());
}

TEST(RunHidden, RefusesBatchFiles) {
  wintest::TempDir dir;
  const std::string bat = dir.path() + "\\x.bat";
  HANDLE h =
      CreateFileW(os::win::u16(bat).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD wrote;
  // 11 is the byte length of "@echo ran\r\n".
  WriteFile(h, "@echo ran\r\n", 11, &wrote, nullptr);
  CloseHandle(h);
  // The batch file is refused outright, so its "ran" never appears in the output, even with an
  // argument containing "&".
  const auto r = runHidden(bat, {"a&b"});
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.output, "");
}

TEST(RunHidden, FindsAProgramOnThePath) {
  EXPECT_FALSE(os::win::findProgram("cmd").empty());
  // The bare name "cmd" is resolved through the path, and cmd's echo ends its line with "\r\n".
  const auto r = runHidden("cmd", {"/c", "echo", "hi"});
  EXPECT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.output, "hi\r\n");
}

// Arguments that stress the quoting rules: empty text, spaces, tabs, lone and embedded quotes,
// backslashes before a closing quote or before a quote, and leading and trailing spaces.
const std::vector<std::string> kTrickyArgs = {
    "plain",
    "",
    "two words",
    "tab\there",
    "quote\"inside",
    "\"",
    "C:\\Program Files\\",
    "trailing\\",
    "\\\\server\\share\\",
    "a\\\"b",
    "a\\\\\"b",
    "\\\"\\\\\"",
    " lead and trail ",
    "/select,\"C:\\x y\\z.txt\"",
    "--opt=\"v a l\"",
};

TEST(RunHidden, TrickyArgumentsArriveUnchanged) {
  std::vector<std::string> args = {"--child-echo-args"};
  args.insert(args.end(), kTrickyArgs.begin(), kTrickyArgs.end());
  // UTF-8 text that no ANSI code page can carry checks that the command line travels as UTF-16.
  args.push_back("caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac");  // beyond any ANSI code page
  const auto r = wintest::runSelf(args);
  ASSERT_TRUE(r.ok()) << r.error;
  // The echoing child prints each argument it received, and these must equal the passed ones in
  // order, without the mode flag.
  EXPECT_EQ(parseEcho(r.output), std::vector<std::string>(args.begin() + 1, args.end()))
      << r.output;
}

// The same list is read back through the child's C runtime argument splitting, so the quoting must
// also match that runtime's rules.
TEST(RunHidden, TheCRuntimeSplitsTheArgumentsTheSameWay) {
  std::vector<std::string> args = {"--child-echo-crt-args"};
  args.insert(args.end(), kTrickyArgs.begin(), kTrickyArgs.end());
  const auto r = wintest::runSelf(args);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(parseEcho(r.output), kTrickyArgs) << r.output;
}

TEST(RunHidden, TheProgramsInterfaceRunsHidden) {
  auto programs = os::win::makePrograms();
  // The factory's Programs object must give the same merged output as the free runHidden function.
  const auto r = programs->runHidden(wintest::selfPath(), {"--child-chatter", "3", "0"});
  EXPECT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.output, chatter(3));
}

}  // namespace
