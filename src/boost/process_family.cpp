/*
 * Works out a process's descendants from one snapshot of the process table, and shortens lists of
 * process names for messages.
 */
#include "boost/process_family.h"

#include <unordered_map>

#include "util/strings.h"

namespace boosting {

namespace {

constexpr int kFamilyRounds = 6;

std::string withoutSuffix(std::string name, std::string_view suffix) {
  if (util::endsWith(name, suffix)) name.resize(name.size() - suffix.size());
  return name;
}

}  // namespace

std::unordered_set<uint32_t> withDescendants(const std::vector<monitor::Proc>& procs,
                                             const std::vector<uint32_t>& pids) {
  std::unordered_set<uint32_t> family(pids.begin(), pids.end());
  // Creation times by pid, so that each child can be checked against its parent's start.
  std::unordered_map<uint32_t, int64_t> created;
  created.reserve(procs.size());
  for (const auto& p : procs) created.emplace(p.PID, p.CreateTime);

  std::vector<uint32_t> joined;
  // Each round adds one generation, because the family set only grows after the round ends.
  // Example: pids {10}, 11 a child of 10, 12 a child of 11: round 0 joins 11, round 1 joins 12,
  // round 2 joins nobody and breaks.
  for (int round = 0; round < kFamilyRounds; ++round) {
    joined.clear();
    for (const auto& p : procs) {
      if (p.PPID == 0 || family.count(p.PID) || !family.count(p.PPID)) continue;
      auto parent = created.find(p.PPID);
      // A child created before the process now holding its parent's pid belongs to an earlier
      // owner of that pid and is left out.
      if (parent == created.end() || p.CreateTime < parent->second) continue;
      joined.push_back(p.PID);
    }
    if (joined.empty()) break;
    family.insert(joined.begin(), joined.end());
  }
  return family;
}

std::string joinNames(const std::vector<std::string>& names, size_t n) {
  std::string out;
  // With n of 0 no name is shown, only " and N more".
  size_t shown = names.size() <= n ? names.size() : n;
  for (size_t i = 0; i < shown; ++i) {
    if (i) out += ", ";
    out += withoutSuffix(withoutSuffix(names[i], ".exe"), ".EXE");
  }
  if (names.size() > n) out += util::format(" and %d more", int(names.size() - n));
  return out;
}

}  // namespace boosting
