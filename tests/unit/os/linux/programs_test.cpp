/*
 * Runs real programs through LinuxPrograms and checks what comes back. runHidden returns one
 * result whose output holds both streams in the order they were written and whose error text says
 * why a run failed. The tests check argument passing, the child's session, descriptors and signal
 * state, large and capped output, and returning while a background child still holds the pipe. The
 * Elevation fixture sets a script as the elevator through ProgramsOptions. That script logs its
 * arguments one per line and then runs them or exits with a code, so runElevated and
 * runElevatedNoWait can be checked without a real prompt.
 */
#include "os/linux/programs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "linux_test_support.h"
#include "util/strings.h"

namespace {

using os::lnx::LinuxPrograms;
using os::lnx::ProgramsOptions;

TEST(RunHidden, KeepsTheOrderInWhichBothStreamsWereWritten) {
  LinuxPrograms p;
  // The expected text interleaves the two streams exactly as the script wrote them; printf d adds
  // no newline, so the output ends in d.
  auto r = p.runHidden("sh", {"-c", "echo a; echo b >&2; echo c; printf d >&2"});
  EXPECT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.output, "a\nb\nc\nd");
}

TEST(RunHidden, ReportsWhyItFailed) {
  linuxtest::TempFolder tmp;
  linuxtest::writeText(tmp / "not-executable", "echo hi\n");
  // Each case gives either the whole expected error or a prefix ending in ": " when the reason
  // after it depends on the machine; output is checked too, so text written before a failing exit
  // is kept.
  struct Case {
    std::string program;
    std::vector<std::string> args;
    std::string error;
    std::string output;
  };
  const Case cases[] = {
      {"sh", {"-c", "echo partial; exit 3"}, "exit status 3", "partial\n"},
      // The reason depends on PATH (a folder this user may not search gives "Permission denied").
      {"quorvane-no-such-program", {}, "could not start quorvane-no-such-program: ", ""},
      {tmp / "not-executable",
       {},
       "could not start " + (tmp / "not-executable") + ": Permission denied",
       ""},
      {"", {}, "could not start : No such file or directory", ""},
      {"sh", {"-c", "kill -9 $$"}, "killed by signal 9 (SIGKILL)", ""},
  };
  LinuxPrograms p;
  for (const auto& c : cases) {
    auto r = p.runHidden(c.program, c.args);
    // A trailing ": " marks a prefix case: the error must start with it and carry some reason
    // after it.
    if (util::endsWith(c.error, ": "))
      EXPECT_TRUE(util::startsWith(r.error, c.error) && r.error.size() > c.error.size()) << r.error;
    else EXPECT_EQ(r.error, c.error) << c.program;
    EXPECT_EQ(r.output, c.output) << c.program;
    EXPECT_FALSE(r.ok());
  }
}

TEST(RunHidden, PassesEveryArgumentLiterally) {
  LinuxPrograms p;
  const std::vector<std::string> args = {"%s|", "a b", "\"quoted\"", "$(id)", "`id`",
                                         "'x'", "*",   "; echo no",  ""};
  // printf reuses the format "%s|" for each argument, so every argument comes back unexpanded
  // followed by "|", and the empty last one yields the final "||".
  auto r = p.runHidden("printf", args);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.output, "a b|\"quoted\"|$(id)|`id`|'x'|*|; echo no||");
}

TEST(RunHidden, ChildHasNoTerminalAndASessionOfItsOwn) {
  LinuxPrograms p;
  // Fields of /proc/PID/stat: pid (comm) state ppid pgrp session tty_nr ...
  auto r = p.runHidden("sh", {"-c",
                              "read -r pid comm state ppid pgrp sid tty rest < /proc/$$/stat; "
                              "echo \"$pid $sid $tty\"; cat; echo end"});
  ASSERT_TRUE(r.ok()) << r.error;
  // Only the first line holds pid, session id and tty number, e.g. "4321 4321 0" for a session
  // leader with no terminal, which splits into three fields.
  auto f = util::split(util::trim(r.output.substr(0, r.output.find('\n'))), ' ');
  ASSERT_EQ(f.size(), 3u) << r.output;
  EXPECT_EQ(f[0], f[1]) << "the child leads its own session";
  EXPECT_EQ(f[2], "0") << "no controlling terminal";
  EXPECT_TRUE(util::endsWith(r.output, "\nend\n")) << "stdin is empty, so cat ends at once";
}

TEST(RunHidden, InheritsNoOtherDescriptors) {
  // Deliberately without O_CLOEXEC, as a careless library might open one.
  int leaky = ::fcntl(STDERR_FILENO, F_DUPFD, 50);
  // F_DUPFD picks the lowest free descriptor at or above 50 and leaves close-on-exec clear on it,
  // so the loop below can name it.
  ASSERT_GE(leaky, 50);
  LinuxPrograms p;
  auto r = p.runHidden("sh", {"-c", "for fd in 0 1 2 " + std::to_string(leaky) +
                                        "; do [ -e /proc/$$/fd/$fd ] && echo $fd; done; true"});
  ::close(leaky);
  ASSERT_TRUE(r.ok()) << r.error;
  // The trailing true keeps the exit status zero when the last [ -e ] test fails.
  EXPECT_EQ(r.output, "0\n1\n2\n");
}

TEST(RunHidden, ChildSignalStateIsTheDefault) {
  // The program blocks its quit signals and ignores SIGPIPE; children must not inherit that.
  sigset_t term, old;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  // The blocked SIGTERM and ignored SIGPIPE are put back right after the call, before the checks
  // that can return early.
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &term, &old), 0);
  auto oldPipe = ::signal(SIGPIPE, SIG_IGN);
  LinuxPrograms p;
  // exec, so grep reads its own state: a shell that forks blocks every signal around the
  // fork, and a grep reading the shell's status could catch it in that window.
  auto r = p.runHidden("sh", {"-c", "exec grep -E '^(SigBlk|SigIgn)' /proc/self/status"});
  ::signal(SIGPIPE, oldPipe);
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_NE(r.output.find("SigBlk:\t0000000000000000"), std::string::npos) << r.output;
  // SIGPIPE is signal 13, bit 0x1000; sh itself may ignore nothing else relevant here.
  auto ign = r.output.substr(r.output.find("SigIgn:\t") + 8, 16);
  EXPECT_EQ(std::stoull(ign, nullptr, 16) & 0x1000u, 0u) << r.output;
}

TEST(RunHidden, LargeOutputDoesNotDeadlock) {
  LinuxPrograms p;
  // Ten million bytes are far more than a pipe holds, so output must be drained while the program
  // runs, and the stderr line after them must still arrive.
  auto r = p.runHidden("sh", {"-c", "head -c 10000000 /dev/zero; echo tail >&2"});
  ASSERT_TRUE(r.ok()) << r.error;
  // 10000000 zero bytes plus "tail\n" gives 10000005.
  ASSERT_EQ(r.output.size(), 10000005u);
  EXPECT_EQ(r.output.substr(r.output.size() - 5), "tail\n");
}

TEST(RunHidden, KeepsOnlyTheCapButLetsTheProgramFinish) {
  ProgramsOptions o;
  // 1 << 20 is 1048576 bytes, less than the 5000000 the script writes.
  o.outputCap = 1 << 20;
  LinuxPrograms p(o);
  auto r = p.runHidden("sh", {"-c", "head -c 5000000 /dev/zero; exit 4"});
  // Exit status 4 is only reached after head finishes writing, so the program was not stopped at
  // the cap.
  EXPECT_EQ(r.error, "exit status 4") << "the program ran to its end";
  EXPECT_EQ(r.output.size(), size_t(1) << 20);
}

TEST(RunHidden, ReturnsWhenTheProgramEndsEvenIfItsBackgroundChildHoldsTheOutput) {
  LinuxPrograms p;
  // The background subshell keeps the output pipe open for three seconds; only "early" comes back,
  // so runHidden returned once sh exited, not at end of file.
  auto r = p.runHidden("sh", {"-c", "(sleep 3; echo late) & echo early"});
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.output, "early\n");
}

// ---- elevation ----------------------------------------------------------------------

class Elevation : public ::testing::Test {
 protected:
  linuxtest::TempFolder tmp;
  // The fake elevator writes its arguments here, one per line; if the file is missing, the
  // elevator never ran.
  std::string log = tmp / "elevator.log";

  // An elevator that records what it was asked to run and then runs it (as pkexec
  // would after the user agreed), or refuses with pkexec's code.
  LinuxPrograms withElevator(const std::string& behaviour) {
    ProgramsOptions o;
    // With asRoot false, runElevated goes through the elevator; the limit and no-wait tests set it
    // true to run programs directly without root.
    o.asRoot = false;
    o.elevator = linuxtest::writeScript(tmp / "fake-pkexec",
                                        "printf '%s\\n' \"$@\" > '" + log + "'\n" + behaviour);
    return LinuxPrograms(o);
  }
};

TEST_F(Elevation, AsRootRunsTheProgramDirectly) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: without it the program goes through pkexec";
  LinuxPrograms p;
  std::string marker = tmp / "ran";
  EXPECT_TRUE(p.runElevated("sh", {"-c", "touch '" + marker + "'"}));
  EXPECT_TRUE(linuxtest::exists(marker));
  // A nonzero exit and a program that can't be found both give false.
  EXPECT_FALSE(p.runElevated("sh", {"-c", "exit 1"}));
  EXPECT_FALSE(p.runElevated("quorvane-no-such-program", {}));
}

TEST_F(Elevation, WithoutRootAsksTheElevatorWithTheProgramsFullPath) {
  auto p = withElevator("exec \"$@\"");
  // The arguments after the path are logged one line each, so lines[2] is "exit 0" and lines[3]
  // keeps "a b" as one argument with its space.
  EXPECT_TRUE(p.runElevated("sh", {"-c", "exit 0", "a b"}));
  auto lines = util::split(linuxtest::readText(log), '\n');
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0][0], '/') << "pkexec needs an absolute path";
  EXPECT_TRUE(util::endsWith(lines[0], "/sh"));
  EXPECT_EQ(lines[1], "-c");
  EXPECT_EQ(lines[3], "a b");
  // The elevator execs the request, so sh's exit status 2 reaches runElevated and gives false.
  EXPECT_FALSE(p.runElevated("sh", {"-c", "exit 2"}));

  // A path relative to the working folder is made absolute too.
  linuxtest::writeScript(tmp / "tool", "exit 0");
  std::string cwd = std::filesystem::current_path();
  std::filesystem::current_path(tmp.path());
  // The working folder is switched so ./tool resolves in tmp, and it is put back before the checks
  // so a failure can't leave it changed.
  bool ran = p.runElevated("./tool", {});
  std::filesystem::current_path(cwd);
  EXPECT_TRUE(ran);
  // The log's one line is the absolute path of tool, with no "./" left in it.
  EXPECT_EQ(linuxtest::readText(log), tmp / "tool" + "\n");
}

TEST_F(Elevation, RefusedOrUnauthorisedIsFalse) {
  for (const char* code : {"126", "127"}) {
    auto p = withElevator(std::string("exit ") + code);
    // The elevator exits with the code without running true, so each code gives false.
    EXPECT_FALSE(p.runElevated("true", {})) << code;
  }
}

TEST_F(Elevation, MissingProgramNeverReachesTheElevator) {
  auto p = withElevator("exec \"$@\"");
  EXPECT_FALSE(p.runElevated("quorvane-no-such-program", {}));
  EXPECT_FALSE(p.runElevatedNoWait("quorvane-no-such-program", {}));
  // The script writes the log first thing, so its absence shows the elevator was never started.
  EXPECT_FALSE(linuxtest::exists(log));
}

TEST_F(Elevation, MissingElevatorIsFalse) {
  ProgramsOptions o;
  o.asRoot = false;
  o.elevator = tmp / "no-pkexec-here";
  LinuxPrograms p(o);
  EXPECT_FALSE(p.runElevated("true", {}));
  EXPECT_FALSE(p.runElevatedNoWait("true", {}));
}

TEST_F(Elevation, ProgramStillRunningAfterTheLimitIsEndedAndFalse) {
  ProgramsOptions o;
  o.asRoot = true;
  // 300 ms is far below the 60 s sleep, so the limit runs out first.
  o.elevatedLimit = std::chrono::milliseconds(300);
  LinuxPrograms p(o);
  std::string pidFile = tmp / "pid";
  // sh writes its own pid and then execs sleep, so the file names the sleeping process that the
  // limit must end.
  EXPECT_FALSE(p.runElevated("sh", {"-c", "echo $$ > '" + pidFile + "'; exec sleep 60"}));
  std::string pid = util::trim(linuxtest::readText(pidFile));
  ASSERT_FALSE(pid.empty());
  // A /proc entry stays while the process is a zombie, so it disappears only once the process has
  // also been reaped.
  EXPECT_TRUE(linuxtest::waitFor([&] { return !linuxtest::exists("/proc/" + pid); }))
      << "the program was ended and reaped";
}

TEST_F(Elevation, NoWaitStartsAndReturns) {
  ProgramsOptions o;
  o.asRoot = true;
  LinuxPrograms p(o);
  std::string marker = tmp / "done";
  // The call can return before the program has run, so the marker is polled for instead of read at
  // once.
  EXPECT_TRUE(p.runElevatedNoWait("sh", {"-c", "echo done > '" + marker + "'"}));
  EXPECT_TRUE(linuxtest::waitFor([&] { return linuxtest::readText(marker) == "done\n"; }));

  // The same no-wait call through the fake elevator, which execs the request.
  auto viaElevator = withElevator("exec \"$@\"");
  std::string marker2 = tmp / "done2";
  EXPECT_TRUE(viaElevator.runElevatedNoWait("sh", {"-c", "echo ok > '" + marker2 + "'"}));
  EXPECT_TRUE(linuxtest::waitFor([&] { return linuxtest::readText(marker2) == "ok\n"; }));
}

}  // namespace
