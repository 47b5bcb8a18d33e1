/*
 * Pins down the scheduling-state helpers. A SchedState holds a nice value, a policy, a flag and an
 * optional I/O priority; encodeSchedState packs it into a marked uint32_t and decodeSchedState
 * must give it back unchanged, while plain priority-class numbers and damaged values decode to
 * nothing. niceForClass picks a target nice for a priority class. planChange turns the current
 * state, a class, an efficiency mode and the caller's NiceRights into a SchedPlan that changes
 * only what those rights could later undo. The last tests cover the parsers for the autogroup,
 * stat, status and uid_map texts read from /proc.
 */
#include "os/linux/parse/sched_state.h"

#include <gtest/gtest.h>

namespace {

using namespace os::lnx;
using os::Efficiency;

TEST(SavedSchedState, EveryFieldSurvivesTheRoundTrip) {
  const SchedState cases[] = {
      {0, kSchedOther, false, IoPriority{kIoClassNone, 0}},
      {-20, kSchedFifo, true, IoPriority{kIoClassRT, 7}},
      {19, kSchedBatch, false, IoPriority{kIoClassIdle, 0}},
      {-5, kSchedRR, false, std::nullopt},
      {7, kSchedIdle, true, IoPriority{kIoClassBE, 3}},
      {1, kSchedDeadline, false, IoPriority{kIoClassBE, 0}},
  };
  for (const auto& s : cases) {
    uint32_t saved = encodeSchedState(s);
    // Even the all-default first case must carry the mark, so a saved state is never zero.
    EXPECT_TRUE(saved & kSavedStateMark);
    auto back = decodeSchedState(saved);
    // ASSERT ends the case when decoding fails, so the dereference below never meets an empty
    // optional; hex output shows the bits.
    ASSERT_TRUE(back) << std::hex << saved;
    // Equality covers all four fields, including the -5/RR case whose I/O priority is nullopt.
    EXPECT_EQ(*back, s) << "nice " << s.nice << " policy " << s.policy;
  }
}

TEST(SavedSchedState, PriorityClassesAndDamagedNumbersAreNoState) {
  // The five class constants and zero must never pass for saved state. Going by the case notes,
  // nice is stored offset by 20 in the bits below bit 6: 40 is nice 20, one past the top value 19.
  // The policy starts at bit 6, where 4 and 7 are numbers no policy uses.
  const uint32_t cases[] = {
      os::kPriorityIdle,
      os::kPriorityNormal,
      os::kPriorityBelowNormal,
      os::kPriorityHigh,
      os::kPriorityRealtime,
      0,
      kSavedStateMark | 40,              // nice 20
      kSavedStateMark | (4u << 6),       // policy 4 does not exist
      kSavedStateMark | (7u << 6),       // nor 7
      kSavedStateMark | (1u << 20) | 20  // a bit never used
  };
  // Each value must decode to an empty optional.
  for (uint32_t v : cases) EXPECT_FALSE(decodeSchedState(v)) << std::hex << v;
}

TEST(SavedSchedState, RaisedMeansNegativeNiceOrARealtimePolicy) {
  struct Case {
    int nice;
    int policy;
    bool raised;
  };
  // FIFO, RR and DEADLINE count as raised whatever the nice, even 19. Other policies are raised
  // only by a negative nice, so nice 5 under batch or 0 under idle is not.
  const Case cases[] = {
      {0, kSchedOther, false}, {-1, kSchedOther, true},   {19, kSchedFifo, true},
      {0, kSchedRR, true},     {0, kSchedDeadline, true}, {5, kSchedBatch, false},
      {0, kSchedIdle, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(isRaisedState(SchedState{c.nice, c.policy, false, std::nullopt}), c.raised)
        << c.nice << " " << c.policy;
}

TEST(SavedSchedState, IoPriorityUsesTheKernelsLayout) {
  // The class sits from bit 13 and the level below it: best-effort is class 2, so {BE, 4} gives
  // 16384 + 4 = 16388, and idle (class 3) at level 0 gives 24576.
  EXPECT_EQ(ioToRaw(IoPriority{kIoClassBE, 4}), (2 << 13) | 4);
  EXPECT_EQ(ioFromRaw((3 << 13) | 0), (IoPriority{kIoClassIdle, 0}));
  EXPECT_EQ(ioFromRaw(ioToRaw(IoPriority{kIoClassRT, 7})), (IoPriority{kIoClassRT, 7}));
}

TEST(NiceForClass, LoweringNeverRaisesAndRaisingNeverLowers) {
  struct Case {
    uint32_t cls;
    int current;
    std::optional<int> nice;
  };
  // High and Realtime aim at -5 but keep a nice that is already lower (-10 stays). BelowNormal
  // aims at 5 but keeps 10, and it moves -3 to 5. Idle always gives 19, even from -20. Normal
  // resets 7 to 0. Unknown class values give nullopt.
  const Case cases[] = {
      {os::kPriorityHigh, 0, -5},        {os::kPriorityHigh, 3, -5},
      {os::kPriorityHigh, -10, -10},     {os::kPriorityRealtime, 0, -5},
      {os::kPriorityBelowNormal, 0, 5},  {os::kPriorityBelowNormal, 10, 10},
      {os::kPriorityBelowNormal, -3, 5}, {os::kPriorityIdle, 0, 19},
      {os::kPriorityIdle, -20, 19},      {os::kPriorityNormal, 7, 0},
      {0x8000, 0, std::nullopt},         {0x1234, 0, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(niceForClass(c.cls, c.current), c.nice)
        << std::hex << c.cls << std::dec << " " << c.current;
}

// Who may do what: root-like (CAP_SYS_NICE), a user with RLIMIT_NICE 0 (the default),
// and one with a limit that allows nice values down to -10.
const NiceRights kRoot{true, true, 0, 0};
// With RLIMIT_NICE a limit L allows nice values down to 20 - L. A limit of 0 therefore allows only
// raising nice numbers, never lowering them.
const NiceRights kUser{false, false, 0, 0};
// 20 - 30 = -10, so this user can reach -10.
const NiceRights kUserLimit30{false, false, 30, 30};

TEST(PlanChange, NiceChangesOnlyWhenTheyCanBeTakenBack) {
  struct Case {
    const char* what;
    int nice;
    uint32_t cls;
    NiceRights rights;
    bool refused;
    std::optional<int> newNice;
  };
  // Raising that cannot be done is refused: limit 24 reaches only 20 - 24 = -4, short of -5.
  // Lowering that could not be undone is skipped instead: the plan leaves nice alone and is not
  // refused. Going from -1 to 5 with limit 20 would need a way back to -1, but 20 - 20 reaches
  // only 0. Class 0 changes nothing; an unknown class is refused even for root.
  const Case cases[] = {
      {"root raises the target", 0, os::kPriorityHigh, kRoot, false, -5},
      {"a user can't raise it", 0, os::kPriorityHigh, kUser, true, std::nullopt},
      {"a high enough limit can", 0, os::kPriorityHigh, kUserLimit30, false, -5},
      {"a limit that reaches -4 only is not enough",
       0,
       os::kPriorityHigh,
       {false, false, 24, 24},
       true,
       std::nullopt},
      {"root holds back", 0, os::kPriorityBelowNormal, kRoot, false, 5},
      // From 0 to 5 and back needs the right to lower it again: not without a limit.
      {"a user leaves nice alone", 0, os::kPriorityBelowNormal, kUser, false, std::nullopt},
      {"a limit of 20 allows back to 0",
       0,
       os::kPriorityBelowNormal,
       {false, false, 20, 0},
       false,
       5},
      {"but not back to -1",
       -1,
       os::kPriorityBelowNormal,
       {false, false, 20, 0},
       false,
       std::nullopt},
      {"a user may go from 12 to 19 only with the right back to 12", 12, os::kPriorityIdle, kUser,
       false, std::nullopt},
      {"limit 8 allows back to 12", 12, os::kPriorityIdle, {false, false, 8, 0}, false, 19},
      {"already high: nothing to do", -10, os::kPriorityHigh, kUser, false, std::nullopt},
      {"already lower than held back", 10, os::kPriorityBelowNormal, kRoot, false, std::nullopt},
      {"no class: priority left alone", 0, 0, kUser, false, std::nullopt},
      {"an unknown class is refused", 0, 0x1234, kRoot, true, std::nullopt},
  };
  for (const auto& c : cases) {
    // Policy and I/O are already neutral, so only nice can move.
    SchedState now{c.nice, kSchedOther, false, IoPriority{kIoClassNone, 0}};
    // Efficiency Default and no utilisation cap keep the plan to nice alone.
    SchedPlan p = planChange(now, c.cls, Efficiency::Default, c.rights, false);
    EXPECT_EQ(p.refused, c.refused) << c.what;
    EXPECT_EQ(p.nice, c.newNice) << c.what;
  }
}

TEST(PlanChange, EfficiencyModeUsesOnlyReversibleMeans) {
  struct Case {
    const char* what;
    int policy;
    std::optional<IoPriority> io;
    Efficiency eff;
    NiceRights rights;
    std::optional<int> newPolicy;
    std::optional<IoPriority> newIo;
  };
  // With efficiency On the targets are batch policy and idle I/O. Off gives the other policy and
  // best-effort level 0. Default gives the other policy and I/O class none. A field already at its
  // target stays nullopt in the plan.
  const IoPriority none{kIoClassNone, 0}, idle{kIoClassIdle, 0}, be0{kIoClassBE, 0};
  // FIFO and idle-policy threads keep their policy, but their I/O still changes. Leaving realtime
  // I/O is skipped unless the caller may set it back (root may), and the policy change still
  // happens. An unknown I/O priority is never touched.
  const Case cases[] = {
      {"on", kSchedOther, none, Efficiency::On, kUser, kSchedBatch, idle},
      {"off", kSchedBatch, idle, Efficiency::Off, kUser, kSchedOther, be0},
      {"default", kSchedBatch, be0, Efficiency::Default, kUser, kSchedOther, none},
      {"already on", kSchedBatch, idle, Efficiency::On, kUser, std::nullopt, std::nullopt},
      {"a realtime thread keeps its policy", kSchedFifo, none, Efficiency::On, kRoot, std::nullopt,
       idle},
      {"so does an idle-policy one", kSchedIdle, none, Efficiency::Off, kUser, std::nullopt, be0},
      {"realtime I/O needs the right to set it back", kSchedOther, IoPriority{kIoClassRT, 4},
       Efficiency::On, kUser, kSchedBatch, std::nullopt},
      {"which root has", kSchedOther, IoPriority{kIoClassRT, 4}, Efficiency::On, kRoot, kSchedBatch,
       idle},
      {"unknown I/O is left alone", kSchedOther, std::nullopt, Efficiency::On, kUser, kSchedBatch,
       std::nullopt},
  };
  for (const auto& c : cases) {
    // Nice 0 and class 0 keep nice out of the plan, so only policy and I/O can change.
    SchedState now{0, c.policy, false, c.io};
    SchedPlan p = planChange(now, 0, c.eff, c.rights, false);
    // No case here is refused.
    EXPECT_FALSE(p.refused) << c.what;
    EXPECT_EQ(p.policy, c.newPolicy) << c.what;
    EXPECT_EQ(p.io, c.newIo) << c.what;
  }
}

TEST(PlanChange, UtilisationCapOnlyWhereOfferedAndReversible) {
  SchedState now{0, kSchedOther, false, IoPriority{}};
  // The cap appears only when the last argument offers it and the rights allow it. A user with
  // limit 30 gets no cap, and neither does a High class with efficiency Off.
  EXPECT_TRUE(planChange(now, os::kPriorityIdle, Efficiency::On, kRoot, true).capUtilization);
  EXPECT_FALSE(planChange(now, os::kPriorityIdle, Efficiency::On, kRoot, false).capUtilization);
  EXPECT_FALSE(
      planChange(now, os::kPriorityIdle, Efficiency::On, kUserLimit30, true).capUtilization);
  EXPECT_FALSE(planChange(now, os::kPriorityHigh, Efficiency::Off, kRoot, true).capUtilization);
}

TEST(ProcFiles, Autogroup) {
  // The expected form is "/autogroup-<id> nice <n>".
  auto g = parseAutogroup("/autogroup-1123 nice -5\n");
  ASSERT_TRUE(g);
  EXPECT_EQ(g->id, 1123u);
  EXPECT_EQ(g->nice, -5);
  // These are refused in turn: empty text, an id that is not a number, a missing value, nice 20
  // (out of range), a missing leading slash and a wrong keyword.
  for (const char* bad : {"", "/autogroup-x nice 0", "/autogroup-12 nice", "/autogroup-12 nice 20",
                          "autogroup-12 nice 0", "/autogroup-12 prio 0"})
    EXPECT_FALSE(parseAutogroup(bad)) << bad;
}

TEST(ProcFiles, StartTimeAfterANameWithParenthesesAndBlanks) {
  // The name holds parentheses and a blank, so fields must be counted from the last ')'. Counting
  // from the state (field 3), 987654 is field 22, the start time.
  const std::string stat =
      "4242 (a) (b c) S 1 4242 4242 0 -1 4194560 100 0 0 0 1 2 0 0 20 0 1 0 987654 5 6 7\n";
  EXPECT_EQ(parseStatStartTime(stat), 987654u);
  // Too few fields after the name gives nothing.
  EXPECT_FALSE(parseStatStartTime("4242 (x) S 1 2 3"));
  EXPECT_FALSE(parseStatStartTime("no parenthesis"));
}

TEST(ProcFiles, StatusUidsAndUserNamespace) {
  // The Uid line lists the real, effective, saved and file-system ids in that order, so real is
  // 1000 and effective is 0.
  auto u = parseStatusUids("Name:\tsleep\nUmask:\t0022\nUid:\t1000\t0\t0\t0\nGid:\t5\t5\t5\t5\n");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->real, 1000u);
  EXPECT_EQ(u->effective, 0u);
  // Without a Uid line there is nothing to return.
  EXPECT_FALSE(parseStatusUids("Name:\tx\nGid:\t1\t1\t1\t1\n"));
  // A mapping of id 0 onto 0 over the full 4294967295 range is what the initial namespace shows. A
  // mapping onto 100000 for 65536 ids is a nested one, and empty text is not treated as initial.
  EXPECT_TRUE(isInitialUserNamespace("         0          0 4294967295\n"));
  EXPECT_FALSE(isInitialUserNamespace("         0     100000      65536\n"));
  EXPECT_FALSE(isInitialUserNamespace(""));
}

}  // namespace
