#pragma once
// Small process helpers for the boost: a process's family, and names for messages.
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "monitor/proc.h"

namespace boosting {

// The given pids with every process started from them, down to six generations. A child
// joins only while its parent is still in the table and was created no later than the
// child, so a parent pid that was reused adopts nobody; parent id 0 never counts.
std::unordered_set<uint32_t> withDescendants(const std::vector<monitor::Proc>& procs,
                                             const std::vector<uint32_t>& pids);

// "a, b, c" with a trailing ".exe" (or ".EXE") taken off each name; past n names, the
// first n followed by " and N more".
std::string joinNames(const std::vector<std::string>& names, size_t n);

}  // namespace boosting
