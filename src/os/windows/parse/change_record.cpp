/*
 * Writes and reads the change record as text lines. From the record and the live process table, it
 * decides what to put back after an abrupt end. A process is matched by pid and creation time
 * together, so a pid reused by another process never counts as the recorded one.
 */
#include "os/windows/parse/change_record.h"

#include "util/strings.h"

namespace os::win {

namespace {

constexpr uint32_t kIdle = 0x40;
constexpr uint32_t kBelowNormal = 0x4000;

std::string hex(uint32_t v) {
  char buf[16];
  // Lower-case hexadecimal without "0x": 0x4000 is written "4000". Sixteen characters are more
  // than a 32-bit value needs.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, 16);
  return std::string(buf, end);
}

// Windows gives these two classes on to the processes a process starts.
bool passedOn(uint32_t cls) { return cls == kIdle || cls == kBelowNormal; }

}  // namespace

bool isPriorityClass(uint32_t value) {
  switch (value) {
    case 0x20:    // normal
    case 0x40:    // idle
    case 0x80:    // high
    case 0x100:   // realtime
    case 0x4000:  // below normal
    case 0x8000:  // above normal
      return true;
    default: return false;
  }
}

std::string encodeChangeRecord(const ChangeRecord& record) {
  std::string out;
  // Lines follow map order, which is ascending pid.
  for (const auto& [pid, p] : record)
    out += "p " + std::to_string(pid) + " " + std::to_string(p.created) + " " + hex(p.saved) + " " +
           hex(p.set) + "\n";
  return out;
}

ChangeRecord parseChangeRecord(std::string_view text) {
  ChangeRecord out;
  util::forEachLineWords(text, [&](const std::vector<std::string_view>& f) {
    uint32_t pid = 0;
    ChangedProcess p;
    // Rejects a zero pid, a creation time that is not positive, and a saved class that is not a
    // real class. The set class may be 0, meaning only efficiency mode was changed.
    if (f.size() != 5 || f[0] != "p" || !util::parseWhole(f[1], pid) || pid == 0 ||
        !util::parseWhole(f[2], p.created) || p.created <= 0 ||
        !util::parseWhole(f[3], p.saved, 16) || !isPriorityClass(p.saved) ||
        !util::parseWhole(f[4], p.set, 16) || (p.set != 0 && !isPriorityClass(p.set)))
      return;
    // A later line for the same pid replaces an earlier one.
    out[pid] = p;
  });
  return out;
}

std::vector<PutBack> crashReplay(const ChangeRecord& record, const std::vector<LiveProcess>& live) {
  std::map<uint32_t, int64_t> running;
  for (const LiveProcess& p : live) running[p.pid] = p.created;
  auto stillRuns = [&](uint32_t pid, int64_t created) {
    auto it = running.find(pid);
    return it != running.end() && it->second == created;
  };
  std::vector<PutBack> out;
  for (const LiveProcess& child : live) {
    // A child that is itself recorded gets its own entry from the loop below, not one copied from
    // its parent.
    if (record.count(child.pid)) continue;
    auto parent = record.find(child.ppid);
    if (parent == record.end() || !passedOn(parent->second.set)) continue;
    const ChangedProcess& p = parent->second;
    // A parent is older than its child; the pid must still be the recorded process's.
    if (child.created < p.created || !stillRuns(child.ppid, p.created)) continue;
    // Example: the record holds {100: created 5, set 0x40}, and the live table holds 100 (created
    // 5) and 200 (ppid 100, created 7). Here 200 is added with recorded false, then 100 below with
    // recorded true. Children always come first.
    out.push_back(PutBack{child.pid, child.created, p.saved, p.set, false});
  }
  for (const auto& [pid, p] : record)
    if (stillRuns(pid, p.created)) out.push_back(PutBack{pid, p.created, p.saved, p.set, true});
  return out;
}

}  // namespace os::win
