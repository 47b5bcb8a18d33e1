#include "os/windows/parse/change_record.h"

#include <gtest/gtest.h>

namespace os::win {
namespace {

constexpr uint32_t kIdle = 0x40, kNormal = 0x20, kBelow = 0x4000, kHigh = 0x80;

TEST(ChangeRecordText, RoundTripAndOneLinePerProcess) {
  const ChangeRecord record = {
      {4100, {133'000'000'000'000'001, kNormal, kHigh}},
      {4200, {133'000'000'000'000'002, kNormal, kBelow}},
      {4300, {133'000'000'000'000'003, 0x8000, 0}},  // only efficiency mode set
  };
  const std::string text = encodeChangeRecord(record);
  EXPECT_EQ(text,
            "p 4100 133000000000000001 20 80\n"
            "p 4200 133000000000000002 20 4000\n"
            "p 4300 133000000000000003 8000 0\n");
  EXPECT_EQ(parseChangeRecord(text), record);
  EXPECT_TRUE(encodeChangeRecord({}).empty());
  EXPECT_TRUE(parseChangeRecord("").empty());
}

// A damaged line loses only itself: the rest of the record is still put back.
TEST(ChangeRecordText, DamagedLinesAreSkipped) {
  const std::string good = "p 7 1000 20 4000\n";
  struct Case {
    const char* what;
    const char* line;
  } cases[] = {
      {"too few fields", "p 8 1000 20\n"},
      {"too many fields", "p 8 1000 20 80 1\n"},
      {"another kind", "g 8 1000 20 80\n"},
      {"pid 0", "p 0 1000 20 80\n"},
      {"pid not a number", "p x8 1000 20 80\n"},
      {"no creation time", "p 8 0 20 80\n"},
      {"negative creation time", "p 8 -5 20 80\n"},
      {"saved not a class", "p 8 1000 21 80\n"},
      {"saved 0", "p 8 1000 0 80\n"},
      {"set not a class", "p 8 1000 20 12345\n"},
      {"hex with a prefix", "p 8 1000 0x20 80\n"},
      {"cut short", "p 8 10"},
  };
  for (const auto& c : cases) {
    const ChangeRecord r = parseChangeRecord(good + c.line);
    ASSERT_EQ(r.size(), 1u) << c.what;
    EXPECT_EQ(r.at(7), (ChangedProcess{1000, kNormal, kBelow})) << c.what;
  }
  // Blank lines and extra blanks between fields are fine.
  EXPECT_EQ(parseChangeRecord("\n  p  7 1000   20 4000  \n\n").size(), 1u);
}

TEST(ChangeRecordClasses, OnlyTheClassesWindowsTakes) {
  for (uint32_t c : {0x20u, 0x40u, 0x80u, 0x100u, 0x4000u, 0x8000u})
    EXPECT_TRUE(isPriorityClass(c)) << c;
  for (uint32_t c : {0u, 1u, 0x10u, 0x200u, 0x4040u, 0xFFFFFFFFu}) EXPECT_FALSE(isPriorityClass(c)) << c;
}

// The start after an abrupt end: recorded processes that still run, and the children
// they handed their lowered class to; never a pid that went to another process.
TEST(ChangeRecordReplay, RecordedProcessesAndTheChildrenThatTookTheirClass) {
  const ChangeRecord record = {
      {100, {5000, kNormal, kHigh}},   // the target
      {200, {5000, kNormal, kBelow}},  // held back
      {300, {5000, kNormal, kIdle}},   // a calmed helper, whose pid went to another process
      {400, {5000, kNormal, kBelow}},  // held back, ended since
  };
  const std::vector<LiveProcess> live = {
      {100, 1, 5000},
      {200, 1, 5000},
      {300, 1, 9000},   // another process under a recorded pid
      {101, 100, 6000}, // child of the target: a raised class is not handed on
      {201, 200, 6000}, // child of the held-back process: took below normal
      {202, 200, 4000}, // "child" older than its parent: of an earlier process with the pid
      {301, 300, 9500}, // child of the process that took the pid over
      {401, 400, 6000}, // child of a process that ended
  };
  const std::vector<PutBack> want = {
      {201, 6000, kNormal, kBelow, false},
      {100, 5000, kNormal, kHigh, true},
      {200, 5000, kNormal, kBelow, true},
  };
  EXPECT_EQ(crashReplay(record, live), want);
  EXPECT_TRUE(crashReplay({}, live).empty());
  EXPECT_TRUE(crashReplay(record, {}).empty()) << "nothing runs any more";
}

}  // namespace
}  // namespace os::win
