// The per-process /proc files.
#include <gtest/gtest.h>

#include "os/linux/parse/pid_files.h"

namespace {

using namespace os::lnx;

// Everything after the command name in a /proc/<pid>/stat line: state S, parent 1, flags 4194560,
// utime 250, stime 75, 4 threads and start time 987654, the values each case checks.
constexpr const char* kTail =
    " S 1 1234 1234 0 -1 4194560 5000 0 12 0 250 75 0 0 20 0 4 0 987654 123456789 3000 "
    "18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 3 0 0 0 0 0\n";

TEST(PidStat, NamesWithBlanksAndParentheses) {
  struct Case {
    std::string comm;
  };
  // Names holding blanks and parentheses, including a fake ") S 1 2 3 (", come back whole only if
  // the name ends at the last ')' of the line; kTail contains no ')'.
  const Case cases[] = {{"bash"}, {"Web Content"}, {"evil) S 1 2 3 (name"}, {"(sd-pam)"}, {")"},
                        {""},     {"a b) (c"}};
  for (const Case& c : cases) {
    std::string text = "4242 (" + c.comm + ")" + kTail;
    PidStat st;
    ASSERT_TRUE(parsePidStat(text, st)) << c.comm;
    EXPECT_EQ(st.comm, c.comm);
    EXPECT_EQ(st.pid, 4242u);
    EXPECT_EQ(st.state, 'S');
    EXPECT_EQ(st.ppid, 1u);
    EXPECT_EQ(st.flags, 4194560u);
    EXPECT_EQ(st.utimeTicks, 250u);
    EXPECT_EQ(st.stimeTicks, 75u);
    EXPECT_EQ(st.threads, 4u);
    EXPECT_EQ(st.startTicks, 987654u);
  }
}

TEST(PidStat, TruncatedOrGarbage) {
  std::string full = std::string("77 (app)") + kTail;
  PidStat st;
  ASSERT_TRUE(parsePidStat(full, st));
  // Every cut before the start time must fail, not read a wrong number.
  size_t startPos = full.find("987654");
  // Every prefix that stops before the start time's position must be refused, so a cut line can't
  // yield a number taken from a partial field.
  for (size_t cut = 0; cut < startPos; ++cut)
    EXPECT_FALSE(parsePidStat(std::string_view(full).substr(0, cut), st)) << cut;
  // Rejected: empty text, a name without parentheses, an unclosed name, a non-numeric pid, and a
  // line with a negative number where the parent id goes.
  const char* bad[] = {"",           "abc",
                       "77 app S 1", "77 (app S 1 2 3",
                       "x (app)",    "77 (app) S -1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"};
  for (const char* b : bad) EXPECT_FALSE(parsePidStat(b, st)) << b;
}

TEST(PidStat, KernelThreadFlag) {
  PidStat st;
  ASSERT_TRUE(
      parsePidStat("2 (kthreadd) S 0 0 0 0 -1 2129984 0 0 0 0 0 0 0 0 20 0 1 0 2 0 0 "
                   "18446744073709551615 0 0 0 0 0 0 0 2147483647 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n",
                   st));
  // Only the bit named kKernelThreadFlag is tested, not the whole flags value.
  EXPECT_TRUE(st.flags & kKernelThreadFlag);
}

TEST(PidStatm, Pages) {
  PidStatm m;
  // The statm columns are size, resident, shared, text, lib, data and dirty pages, so 3000, 1000
  // and 5000 land in the three checked fields.
  ASSERT_TRUE(parsePidStatm("12000 3000 1000 100 0 5000 0\n", m));
  EXPECT_EQ(m.residentPages, 3000u);
  EXPECT_EQ(m.sharedPages, 1000u);
  EXPECT_EQ(m.dataPages, 5000u);
  ASSERT_TRUE(parsePidStatm("0 0 0 0 0 0 0\n", m)) << "a zombie";
  EXPECT_EQ(m.residentPages, 0u);
  // The shared count of 9 exceeds the resident count of 5 and is clamped down to it; a line with
  // only three fields is refused.
  ASSERT_TRUE(parsePidStatm("10 5 9 0 0 1 0", m));
  EXPECT_EQ(m.sharedPages, 5u) << "never more shared than resident";
  EXPECT_FALSE(parsePidStatm("12000 3000 1000", m));
  EXPECT_FALSE(parsePidStatm("", m));
}

TEST(PidIo, Counters) {
  PidIo io;
  ASSERT_TRUE(
      parsePidIo("rchar: 123456\nwchar: 789\nsyscr: 10\nsyscw: 5\nread_bytes: 4096\n"
                 "write_bytes: 0\ncancelled_write_bytes: 0\n",
                 io));
  EXPECT_EQ(io.rchar, 123456u);
  EXPECT_EQ(io.wchar, 789u);
  EXPECT_FALSE(parsePidIo("", io));
  // Counters without rchar are refused.
  EXPECT_FALSE(parsePidIo("read_bytes: 1\n", io));
  // rchar alone is enough. wchar reads 0 even though the previous call left 789 in io, so a parse
  // clears the counters it doesn't find instead of keeping the old ones.
  ASSERT_TRUE(parsePidIo("rchar: 5\nwch", io)) << "truncated after rchar";
  EXPECT_EQ(io.rchar, 5u);
  EXPECT_EQ(io.wchar, 0u);
}

TEST(PidStatus, UidAndSession) {
  // The first number on the Uid: line is the result; a missing line or a non-numeric value gives
  // nullopt.
  EXPECT_EQ(parseStatusUid("Name:\tbash\nUmask:\t0022\nState:\tS\nUid:\t1000\t1000\t1000\t1000\n"),
            1000u);
  EXPECT_EQ(parseStatusUid("Uid:\t0\t0\t0\t0\n"), 0u);
  EXPECT_EQ(parseStatusUid("Name: x\n"), std::nullopt);
  EXPECT_EQ(parseStatusUid("Uid:\tabc\n"), std::nullopt);
  const std::pair<uint32_t, uint32_t> sessions[] = {
      {0, 0}, {1, 0}, {999, 0}, {65534, 0}, {1000, 1000}, {1001, 1001}, {60000, 60000}};
  // Uids 0, 1, 999 and 65534 map to session 0, while 1000, 1001 and 60000 map to themselves.
  for (auto [uid, session] : sessions) EXPECT_EQ(sessionOfUid(uid), session) << uid;
}

TEST(PidExe, DeletedSuffixAndBaseName) {
  EXPECT_EQ(exePathFromLink("/usr/bin/bash"), "/usr/bin/bash");
  // One trailing " (deleted)" is dropped, and only when text is left before it. So a link made of
  // the suffix alone stays as it is, and a doubled suffix loses just one copy.
  EXPECT_EQ(exePathFromLink("/opt/app/my app (deleted)"), "/opt/app/my app");
  EXPECT_EQ(exePathFromLink(" (deleted)"), " (deleted)") << "nothing left: not a suffix";
  EXPECT_EQ(exePathFromLink("/x (deleted) (deleted)"), "/x (deleted)");
  EXPECT_EQ(baseName("/usr/lib/firefox-esr/firefox-esr"), "firefox-esr");
  EXPECT_EQ(baseName("plain"), "plain");
  EXPECT_EQ(baseName("/"), "");
  // Trailing slashes are ignored before taking the last part; a path made only of slashes gives
  // "".
  EXPECT_EQ(baseName("/sys/block/sda/"), "sda");
  EXPECT_EQ(baseName("//"), "");
}

}  // namespace
