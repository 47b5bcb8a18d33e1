/*
 * Packs a thread's nice value, policy, reset-on-fork flag and I/O priority into one 32-bit saved
 * number and back, decides what a priority class and an efficiency mode change, and reads the
 * /proc texts this needs. encodeSchedState and decodeSchedState undo each other for states in
 * range. planChange asks niceForClass and mayLowerNiceTo for the nice value and puts only settings
 * that differ from the current ones into the plan. Each parser takes one file's text and gives
 * none on anything unexpected.
 */
#include "os/linux/parse/sched_state.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace os::lnx {

namespace {

constexpr uint32_t kIoKnownBit = 1u << 10;
constexpr uint32_t kResetOnForkBit = 1u << 9;
// Bits 16-30 are never used; a number with any of them is no state of ours.
constexpr uint32_t kUnusedBits = 0x7FFF0000u;

bool validPolicy(int p) {
  return p == kSchedOther || p == kSchedFifo || p == kSchedRR || p == kSchedBatch ||
         p == kSchedIdle || p == kSchedDeadline;
}

// Reads a decimal number (with an optional '-') at pos, skipping blanks before it.
template <typename T>
bool readNumber(std::string_view s, size_t& pos, T& out) {
  while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
  auto [end, ec] = std::from_chars(s.data() + pos, s.data() + s.size(), out);
  if (ec != std::errc()) return false;
  pos = size_t(end - s.data());
  return true;
}

std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n')) ++i;
    size_t start = i;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t' && s[i] != '\n') ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

}  // namespace

uint32_t encodeSchedState(const SchedState& s) {
  uint32_t v = kSavedStateMark;
  // Nice is kept as nice+20, so -20..19 become 0..39; clamping stops a stray value spilling into
  // the policy bits: 25 is stored as 39, that is 19.
  v |= uint32_t(std::clamp(s.nice, -20, 19) + 20);
  v |= uint32_t(s.policy & 7) << 6;
  if (s.resetOnFork) v |= kResetOnForkBit;
  if (s.io) {
    v |= kIoKnownBit;
    v |= uint32_t(s.io->ioClass & 3) << 11;
    v |= uint32_t(s.io->level & 7) << 13;
  }
  return v;
}

std::optional<SchedState> decodeSchedState(uint32_t saved) {
  // Without the mark the number is a priority class; any unused bit set means encodeSchedState did
  // not make it.
  if (!(saved & kSavedStateMark) || (saved & kUnusedBits)) return std::nullopt;
  SchedState s;
  s.nice = int(saved & 63) - 20;
  // Six bits hold up to 63; stored values 40..63 would be nice 20..43, which no state has.
  if (s.nice > 19) return std::nullopt;
  s.policy = int((saved >> 6) & 7);
  if (!validPolicy(s.policy)) return std::nullopt;
  s.resetOnFork = (saved & kResetOnForkBit) != 0;
  // Bits 11-15 are read only when the I/O-known bit is set, so io stays none otherwise.
  if (saved & kIoKnownBit) s.io = IoPriority{int((saved >> 11) & 3), int((saved >> 13) & 7)};
  return s;
}

// Class in bits 13-15, level in the low three bits: raw (2 << 13) | 4 = 16388 gives class 2, level
// 4.
IoPriority ioFromRaw(int raw) { return IoPriority{(raw >> 13) & 7, raw & 7}; }

int ioToRaw(const IoPriority& io) { return (io.ioClass << 13) | io.level; }

bool isRaisedState(const SchedState& s) {
  return s.nice < 0 || s.policy == kSchedFifo || s.policy == kSchedRR || s.policy == kSchedDeadline;
}

bool mayLowerNiceTo(int nice, const NiceRights& r) {
  // The limit is in kernel form 20 - nice: a limit of 20 allows lowering to 0, and nice -5 needs
  // 25 or more.
  return r.capSysNice || 20 - nice <= r.targetNiceLimit;
}

bool mayLowerGroupNiceTo(int nice, const NiceRights& r) {
  return r.capSysNice || 20 - nice <= r.ownNiceLimit;
}

std::optional<int> niceForClass(uint32_t priorityClass, int current) {
  switch (priorityClass) {
    case kPriorityHigh:
    case kPriorityRealtime:  // never a realtime policy: high is as far as it goes
      return std::min(current, -5);
    case kPriorityNormal: return 0;
    case kPriorityBelowNormal: return std::max(current, 5);
    case kPriorityIdle: return 19;
    default: return std::nullopt;
  }
}

SchedPlan planChange(const SchedState& now, uint32_t priorityClass, Efficiency efficiency,
                     const NiceRights& rights, bool uclampOffered) {
  SchedPlan plan;
  // Class 0 leaves nice alone; an unknown class, or a lowering the rights forbid, refuses the
  // whole plan.
  if (priorityClass != 0) {
    auto want = niceForClass(priorityClass, now.nice);
    if (!want) {
      plan.refused = true;
      return plan;
    }
    // A nice value is raised only when mayLowerNiceTo says the current one could be restored; if
    // not, nice is simply left and the plan is not refused.
    if (*want < now.nice) {
      if (!mayLowerNiceTo(*want, rights)) {
        plan.refused = true;
        return plan;
      }
      plan.nice = want;
    } else if (*want > now.nice && mayLowerNiceTo(now.nice, rights)) {
      // Raised only when the old value can be put back.
      plan.nice = want;
    }
  }

  // Leaving SCHED_IDLE, a realtime or a deadline policy again may need a right we
  // lack, so those threads keep their policy.
  const bool ordinary = now.policy == kSchedOther || now.policy == kSchedBatch;
  if (ordinary) {
    // Only other and batch are swapped: efficiency on picks batch, every other mode picks other.
    int policy = efficiency == Efficiency::On ? kSchedBatch : kSchedOther;
    if (policy != now.policy) plan.policy = policy;
  }
  // An unread I/O priority is never changed, nor a realtime class unless CAP_SYS_NICE or
  // CAP_SYS_ADMIN allows setting it back.
  if (now.io && (now.io->ioClass != kIoClassRT || rights.capSysNice || rights.capSysAdmin)) {
    // Efficiency on gives the idle class, off gives best effort level 0, any other mode gives
    // class none.
    IoPriority io = efficiency == Efficiency::On    ? IoPriority{kIoClassIdle, 0}
                    : efficiency == Efficiency::Off ? IoPriority{kIoClassBE, 0}
                                                    : IoPriority{kIoClassNone, 0};
    if (io != *now.io) plan.io = io;
  }
  // Putting util_max back up needs CAP_SYS_NICE, so without it there is no cap.
  plan.capUtilization =
      efficiency == Efficiency::On && uclampOffered && rights.capSysNice && ordinary;
  return plan;
}

std::optional<Autogroup> parseAutogroup(std::string_view text) {
  constexpr std::string_view prefix = "/autogroup-";
  // The prefix must match exactly: "/autogroup-123 nice 0" gives id 123, nice 0; text after the
  // nice value is not checked.
  if (text.substr(0, prefix.size()) != prefix) return std::nullopt;
  size_t pos = prefix.size();
  Autogroup g;
  if (!readNumber(text, pos, g.id)) return std::nullopt;
  constexpr std::string_view mid = " nice ";
  if (text.substr(pos, mid.size()) != mid) return std::nullopt;
  pos += mid.size();
  if (!readNumber(text, pos, g.nice) || g.nice < -20 || g.nice > 19) return std::nullopt;
  return g;
}

std::optional<uint64_t> parseStatStartTime(std::string_view text) {
  // The name in parentheses may itself hold blanks and parentheses.
  size_t close = text.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  auto fields = words(text.substr(close + 1));
  // fields[0] is field 3 (the state), so field 22 is fields[19].
  if (fields.size() < 20) return std::nullopt;
  uint64_t start = 0;
  auto f = fields[19];
  auto [end, ec] = std::from_chars(f.data(), f.data() + f.size(), start);
  // The whole word must be digits, so "12x" is refused.
  if (ec != std::errc() || end != f.data() + f.size()) return std::nullopt;
  return start;
}

std::optional<ProcessUids> parseStatusUids(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    // With no newline left, the count npos takes the rest of the text as the last line.
    std::string_view line = text.substr(pos, eol == std::string_view::npos ? eol : eol - pos);
    if (line.substr(0, 4) == "Uid:") {
      size_t p = 4;
      ProcessUids u;
      // Only the first two of the line's ids are read; those after them are ignored.
      if (!readNumber(line, p, u.real) || !readNumber(line, p, u.effective)) return std::nullopt;
      return u;
    }
    if (eol == std::string_view::npos) break;
    pos = eol + 1;
  }
  return std::nullopt;
}

bool isInitialUserNamespace(std::string_view uidMap) {
  auto w = words(uidMap);
  // Only the single mapping "0 0 4294967295" counts; a smaller range or more lines give more or
  // other words and false.
  return w.size() == 3 && w[0] == "0" && w[1] == "0" && w[2] == "4294967295";
}

}  // namespace os::lnx
