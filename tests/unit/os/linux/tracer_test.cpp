// The Linux trace program: stand-in traceroute and tracepath scripts on the search path, read
// to the end of their output, a hanging one ended and reaped, and neither one installed.
#include "os/linux/tracer.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <string>
#include <vector>

#include "linux_test_support.h"

namespace {

using os::TraceProgram;

// Every line until the end of the output; fails the test on a wait that never ends.
std::vector<std::string> readAll(TraceProgram& program) {
  std::vector<std::string> lines;
  std::string line;
  for (int waits = 0; waits < 400;) {
    TraceProgram::Read r = program.readLine(line, std::chrono::milliseconds(100));
    if (r == TraceProgram::Read::end) return lines;
    if (r == TraceProgram::Read::waiting) ++waits;
    else lines.push_back(line);
  }
  ADD_FAILURE() << "the output never ended";
  return lines;
}

TEST(LinuxTracer, ReadsTracerouteToTheEndOfItsOutput) {
  linuxtest::TempFolder tmp;
  // More than a pipe holds, a line beyond the line limit, and a last line without a newline
  // (printf for the arguments: dash's echo takes "-n" for its own).
  linuxtest::writeScript(tmp / "traceroute",
                         "printf '%s\\n' \"$*\"\n"
                         "i=1; while [ $i -le 3000 ]; do echo \" 7  198.51.100.7  0.428 ms  0.4 ms\"; "
                         "i=$((i+1)); done\n"
                         "head -c 70000 /dev/zero | tr '\\0' x; echo\n"
                         "printf ' 8  * * *'");
  auto tracer = os::lnx::makeTracer(tmp.path());
  std::string error;
  auto program = tracer->start("203.0.113.9", error);
  ASSERT_TRUE(program) << error;
  std::vector<std::string> lines = readAll(*program);
  ASSERT_EQ(lines.size(), 3003u);
  EXPECT_EQ(lines[0], "-n -m 24 -w 0.6 -q 3 203.0.113.9");
  EXPECT_EQ(lines[3000], lines[1]);
  EXPECT_EQ(lines[3001], std::string(os::kTraceLineBytes, 'x'));
  EXPECT_EQ(lines[3002], " 8  * * *");
  EXPECT_EQ(program->hopOf(lines[1]), (os::RawHop{7, "198.51.100.7", 1}));
  EXPECT_EQ(program->hopOf(lines[3002]), (os::RawHop{8, "", -1}));
  EXPECT_FALSE(program->hopOf(lines[0]));
}

TEST(LinuxTracer, AProgramStillRunningIsEndedAndReapedWhenDropped) {
  linuxtest::TempFolder tmp;
  linuxtest::writeScript(tmp / "traceroute", "echo $$ > " + (tmp / "pid") +
                                                 "\necho ' 1  10.0.0.1  1 ms'\nexec sleep 600");
  auto tracer = os::lnx::makeTracer(tmp.path());
  std::string error;
  auto program = tracer->start("203.0.113.9", error);
  ASSERT_TRUE(program) << error;
  std::string line;
  TraceProgram::Read r;
  do r = program->readLine(line, std::chrono::milliseconds(100));
  while (r == TraceProgram::Read::waiting);
  ASSERT_EQ(r, TraceProgram::Read::line);
  EXPECT_EQ(line, " 1  10.0.0.1  1 ms");
  EXPECT_EQ(program->readLine(line, std::chrono::milliseconds(50)), TraceProgram::Read::waiting);
  const pid_t pid = std::stoi(linuxtest::readText(tmp / "pid"));
  ASSERT_EQ(::kill(pid, 0), 0) << "the program runs";
  program.reset();
  // Gone entirely: a child ended but not reaped would still answer as a zombie.
  EXPECT_EQ(::kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

TEST(LinuxTracer, TracepathWithoutTracerouteAndNeitherInstalled) {
  linuxtest::TempFolder tmp;
  linuxtest::writeScript(tmp / "tracepath", "printf '%s\\n' \"$*\"\necho ' 2:  203.0.113.9  12.5ms reached'");
  auto tracer = os::lnx::makeTracer(tmp.path());
  std::string error;
  auto program = tracer->start("2001:db8::1", error);
  ASSERT_TRUE(program) << error;
  std::vector<std::string> lines = readAll(*program);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "-n -m 24 2001:db8::1");
  EXPECT_EQ(program->hopOf(lines[1]), (os::RawHop{2, "203.0.113.9", 13}));

  linuxtest::TempFolder empty;
  auto none = os::lnx::makeTracer(empty.path())->start("203.0.113.9", error);
  EXPECT_FALSE(none);
  EXPECT_EQ(error, "neither traceroute nor tracepath is installed");
}

}  // namespace
