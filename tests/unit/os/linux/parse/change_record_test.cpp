// The record of changes kept while a boost runs, and whose apps count when run as root.
#include <gtest/gtest.h>

#include "os/linux/parse/change_journal_text.h"
#include "os/linux/parse/desktop_user.h"

namespace {

using namespace os::lnx;

JournalEntries sample() {
  JournalEntries e;
  e.procs[120] = JournalProcess{9001, encodeSchedState(SchedState{0, kSchedOther, false, IoPriority{}}),
                                -5, kSchedOther, IoPriority{kIoClassBE, 0}, false, true};
  e.procs[121] = JournalProcess{9005, encodeSchedState(SchedState{3, kSchedBatch, false, std::nullopt}),
                                19, std::nullopt, std::nullopt, true, false};
  e.groups[77] = JournalGroup{0, 120, 9001};
  return e;
}

TEST(ChangeJournalText, RoundTripsEveryField) {
  const JournalEntries e = sample();
  const std::string text = encodeJournal(e);
  EXPECT_EQ(parseJournal(text), e) << text;
  EXPECT_TRUE(parseJournal("").empty());
}

// A damaged line costs only itself: the other records are still put back.
TEST(ChangeJournalText, DamagedLinesAreSkippedAndTheRestKept) {
  const std::string good = encodeJournal(sample());
  const char* damaged[] = {
      "p 5 100 7 - - - 0 0",                    // a saved state without its mark
      "p 0 100 2147483648 - - - 0 0",           // pid 0 is this program
      "p -3 100 2147483668 - - - 0 0",          // negative pid
      "p 5 100 2147483668 -40 - - 0 0",         // impossible nice value
      "p 5 100 2147483668 - 1 - 0 0",           // a realtime policy is never set
      "p 5 100 2147483668 - - - 2 0",           // not a flag
      "p 5 100 2147483668 - - -",               // cut short
      "p 5 x 2147483668 - - - 0 0",             // not a number
      "g 9 40 5 100",                           // impossible group value
      "g 9 0 0 100",                            // no process
      "q 1 2 3",                                // unknown kind
  };
  for (const char* line : damaged) {
    SCOPED_TRACE(line);
    EXPECT_EQ(parseJournal(std::string(line) + "\n" + good), sample());
    EXPECT_TRUE(parseJournal(line).empty());
  }
  // The last line may lack its newline (a write cut short leaves no half record: the file
  // is replaced whole, but a hand edit may).
  std::string noNewline = good;
  noNewline.pop_back();
  EXPECT_EQ(parseJournal(noNewline), sample());
}

TEST(DesktopUser, FromSudoPkexecOrTheActiveSeat) {
  struct Case {
    const char* what;
    const char* sudo;
    const char* pkexec;
    std::optional<uint32_t> seat;
    std::optional<uint32_t> want;
  } cases[] = {
      {"sudo first", "1000", "1001", 1002, 1000},
      {"pkexec", "", "1001", 1002, 1001},
      {"the seat's user", "", "", 1002, 1002},
      {"sudo from root names no user", "0", "", 1002, 1002},
      {"a system account is no desktop user", "113", "", std::nullopt, std::nullopt},
      {"nobody is no desktop user", "65534", "", std::nullopt, std::nullopt},
      {"not a number", "10x0", "", std::nullopt, std::nullopt},
      {"nothing known", "", "", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(desktopUid(c.sudo, c.pkexec, c.seat), c.want) << c.what;
}

TEST(DesktopUser, SeatFile) {
  EXPECT_EQ(parseSeatActiveUid("# This is private data.\nIS_SEAT0=1\nACTIVE=c2\n"
                               "ACTIVE_UID=1000\nSESSIONS=c2\nUIDS=1000\n"),
            1000u);
  EXPECT_EQ(parseSeatActiveUid("IS_SEAT0=1\nACTIVE=c1\nACTIVE_UID=120\n"), std::nullopt)
      << "the greeter's system account";
  EXPECT_EQ(parseSeatActiveUid("IS_SEAT0=1\n"), std::nullopt);
  EXPECT_EQ(parseSeatActiveUid("ACTIVE_UID=\n"), std::nullopt);
}

}  // namespace
