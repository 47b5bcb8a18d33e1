#pragma once
// The record of changes to other processes that the program keeps while a boost runs, as
// text, and the rules for putting back what a run that ended abruptly left changed. Each
// process is written down with its priority class before the first change, before that
// change is made; it is taken out once the process is put back.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace os::win {

// One changed process: its creation time (FILETIME units, as the process table gives it),
// its class before the first change and the class this program set (0: only efficiency
// mode was set).
struct ChangedProcess {
  int64_t created = 0;
  uint32_t saved = 0;
  uint32_t set = 0;
  bool operator==(const ChangedProcess&) const = default;
};

// By pid.
using ChangeRecord = std::map<uint32_t, ChangedProcess>;

// Whether value is one of the priority classes SetPriorityClass takes.
bool isPriorityClass(uint32_t value);

// "p PID CREATED SAVED SET", one line per process, classes in hexadecimal.
std::string encodeChangeRecord(const ChangeRecord& record);
// Lines that are damaged or hold impossible values are skipped; the rest is kept.
ChangeRecord parseChangeRecord(std::string_view text);

// A running process as the crash replay sees it.
struct LiveProcess {
  uint32_t pid = 0;
  uint32_t ppid = 0;
  int64_t created = 0;
};

// A process to put back: to `saved` only while it still shows the class `set` (none when
// set is 0); a recorded process also gets its efficiency mode back to the system's choice.
struct PutBack {
  uint32_t pid = 0;
  int64_t created = 0;
  uint32_t saved = 0;
  uint32_t set = 0;
  bool recorded = false;  // false: a child that took the class over from its parent
  bool operator==(const PutBack&) const = default;
};

// What the start after an abrupt end puts back: every recorded process that still runs
// with its recorded creation time, and the processes such a process started since that
// took over the class it was given (Windows hands idle and below normal on to a child).
// A pid now held by another process is left alone, and so are its children.
std::vector<PutBack> crashReplay(const ChangeRecord& record, const std::vector<LiveProcess>& live);

}  // namespace os::win
