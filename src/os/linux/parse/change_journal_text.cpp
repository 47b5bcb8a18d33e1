/*
 * Writes and reads the boost journal as space-separated lines, one map entry per line, in
 * ascending key order. parseJournal checks every field and drops a line whole when any check
 * fails, so one damaged line cannot keep the rest from being restored. A later line for the same
 * pid or group id replaces an earlier one.
 */
#include "os/linux/parse/change_journal_text.h"

#include <vector>

#include "util/strings.h"

namespace os::lnx {

namespace {

// "-" = none; false for anything else that is no number.
template <typename T>
bool optionalNumber(std::string_view text, std::optional<T>& out) {
  // Cleared first, so a rejected field never leaves an earlier value behind.
  out.reset();
  if (text == "-") return true;
  T v{};
  if (!util::parseWhole(text, v)) return false;
  out = v;
  return true;
}

template <typename T>
std::string optionalText(const std::optional<T>& v) {
  return v ? std::to_string(*v) : std::string("-");
}

bool flag(std::string_view text, bool& out) {
  if (text != "0" && text != "1") return false;
  out = text == "1";
  return true;
}

bool parseProcess(const std::vector<std::string_view>& f, int32_t& pid, JournalProcess& p) {
  // Nine words: the "p" tag, then the eight fields in encodeJournal's order; the saved state must
  // also be accepted by decodeSchedState.
  if (f.size() != 9) return false;
  std::optional<int> io;
  if (!util::parseWhole(f[1], pid) || pid <= 0 || !util::parseWhole(f[2], p.start) ||
      !util::parseWhole(f[3], p.saved) || !decodeSchedState(p.saved) ||
      !optionalNumber(f[4], p.nice) || !optionalNumber(f[5], p.policy) ||
      !optionalNumber(f[6], io) || !flag(f[7], p.capped) || !flag(f[8], p.resetOnFork))
    return false;
  // Values outside what this program could have set (nice -20..19, the two ordinary policies, a
  // 16-bit I/O number) mark the line as damaged.
  if (p.nice && (*p.nice < -20 || *p.nice > 19)) return false;
  if (p.policy && *p.policy != kSchedOther && *p.policy != kSchedBatch) return false;
  if (io) {
    if (*io < 0 || *io > 0xFFFF) return false;
    p.io = ioFromRaw(*io);
  }
  return true;
}

bool parseGroup(const std::vector<std::string_view>& f, uint64_t& id, JournalGroup& g) {
  // A group line needs five words, an original nice value in -20..19, and a positive pid for the
  // process it is reached through.
  return f.size() == 5 && util::parseWhole(f[1], id) && util::parseWhole(f[2], g.original) &&
         g.original >= -20 && g.original <= 19 && util::parseWhole(f[3], g.via) && g.via > 0 &&
         util::parseWhole(f[4], g.viaStart);
}

}  // namespace

std::string encodeJournal(const JournalEntries& entries) {
  std::string out;
  for (const auto& [pid, p] : entries.procs) {
    std::optional<int> io;
    if (p.io) io = ioToRaw(*p.io);
    out += "p " + std::to_string(pid) + " " + std::to_string(p.start) + " " +
           std::to_string(p.saved) + " " + optionalText(p.nice) + " " + optionalText(p.policy) +
           " " + optionalText(io) + " " + (p.capped ? "1" : "0") + " " +
           (p.resetOnFork ? "1" : "0") + "\n";
  }
  for (const auto& [id, g] : entries.groups)
    out += "g " + std::to_string(id) + " " + std::to_string(g.original) + " " +
           std::to_string(g.via) + " " + std::to_string(g.viaStart) + "\n";
  return out;
}

JournalEntries parseJournal(std::string_view text) {
  JournalEntries out;
  util::forEachLineWords(text, [&](const std::vector<std::string_view>& f) {
    // Blank lines and unknown tags are ignored.
    if (f.empty()) return;
    if (f[0] == "p") {
      int32_t pid = 0;
      JournalProcess p;
      if (parseProcess(f, pid, p)) out.procs[pid] = p;
    } else if (f[0] == "g") {
      uint64_t id = 0;
      JournalGroup g;
      if (parseGroup(f, id, g)) out.groups[id] = g;
    }
  });
  return out;
}

}  // namespace os::lnx
