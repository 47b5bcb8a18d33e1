#pragma once
// The record of changes to other processes that the program keeps while a boost runs, as
// text: one line per changed process and per changed autogroup. It is written before
// each change, so that a run that ends abruptly leaves behind what the next start needs
// to put everything back.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "os/linux/parse/sched_state.h"

namespace os::lnx {

// One changed process: who it is (pid and start time), its state before the first change
// (a saved state, encodeSchedState) and the values this program set on its threads.
struct JournalProcess {
  uint64_t start = 0;  // clock ticks after boot
  uint32_t saved = 0;
  std::optional<int> nice;
  std::optional<int> policy;
  std::optional<IoPriority> io;
  bool capped = false;       // a utilisation cap was set
  bool resetOnFork = false;  // the reset-on-fork flag was set
  bool operator==(const JournalProcess&) const = default;
};

// One changed autogroup: its value before the first change, and a process in it.
struct JournalGroup {
  int original = 0;
  int32_t via = 0;
  uint64_t viaStart = 0;
  bool operator==(const JournalGroup&) const = default;
};

struct JournalEntries {
  std::map<int32_t, JournalProcess> procs;
  std::map<uint64_t, JournalGroup> groups;
  bool empty() const { return procs.empty() && groups.empty(); }
  bool operator==(const JournalEntries&) const = default;
};

// "p PID START SAVED NICE POLICY IO CAPPED RESET" (absent values as "-", I/O as its raw
// number) and "g ID ORIGINAL VIA VIASTART", one per line.
std::string encodeJournal(const JournalEntries& entries);
// Lines that are damaged or hold impossible values are skipped; the rest is kept.
JournalEntries parseJournal(std::string_view text);

}  // namespace os::lnx
