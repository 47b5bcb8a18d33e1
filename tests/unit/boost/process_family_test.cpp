/*
 * Checks withDescendants, which widens a set of start PIDs to their descendants in a process table
 * by parent PID and creation time. Also checks joinNames, which shortens process names and joins
 * the first few into one line with a count of the rest.
 */
#include "boost/process_family.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using boosting::joinNames;
using boosting::withDescendants;
using monitor::Proc;

Proc proc(uint32_t pid, uint32_t ppid, int64_t created) {
  Proc p;
  p.PID = pid;
  p.PPID = ppid;
  p.CreateTime = created;
  return p;
}

// Turning the result into a set makes the comparison ignore order and duplicates.
std::set<uint32_t> family(const std::vector<Proc>& table, const std::vector<uint32_t>& pids) {
  auto s = withDescendants(table, pids);
  return {s.begin(), s.end()};
}

// A process joins when its parent PID is already in the family and it was created no earlier than
// that parent. Table order does not matter, parent PID 0 never links, and ancestors such as PID 90
// are not added. The chain stops six generations below the start, so PID 8 is left out.
TEST(WithDescendants, FamilyRules) {
  struct Case {
    const char* what;
    std::vector<Proc> table;
    std::vector<uint32_t> start;
    std::set<uint32_t> want;
  } cases[] = {
      {"children and grandchildren join",
       {proc(10, 1, 100), proc(11, 10, 110), proc(12, 11, 120), proc(20, 1, 100)},
       {10},
       {10, 11, 12}},
      {"a child listed before its parent still joins",
       {proc(12, 11, 120), proc(11, 10, 110), proc(10, 1, 100)},
       {10},
       {10, 11, 12}},
      {"a process older than its parent is not its child (the parent pid was reused)",
       {proc(10, 1, 500), proc(11, 10, 400)},
       {10},
       {10}},
      {"created at the same moment as the parent still joins",
       {proc(10, 1, 500), proc(11, 10, 500)},
       {10},
       {10, 11}},
      {"a parent no longer in the table adopts nobody",
       {proc(11, 10, 110)},
       {10},
       {10}},
      {"parent id 0 never counts",
       {proc(0, 0, 0), proc(5, 0, 10)},
       {0},
       {0}},
      {"six generations at most",
       {proc(1, 90, 0), proc(2, 1, 1), proc(3, 2, 2), proc(4, 3, 3), proc(5, 4, 4), proc(6, 5, 5),
        proc(7, 6, 6), proc(8, 7, 7), proc(90, 0, 0)},
       {1},
       {1, 2, 3, 4, 5, 6, 7}},
      {"nothing to start from", {proc(10, 1, 100)}, {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(family(c.table, c.start), c.want) << c.what;
}

// A trailing ".exe" is removed, then ".EXE", but ".Exe" stays; the first n names are joined with
// commas and the rest counted, so n of 0 leaves only " and 2 more".
TEST(JoinNames, StripsExeAndCountsTheRest) {
  struct Case {
    std::vector<std::string> names;
    size_t n;
    const char* want;
  } cases[] = {
      {{"a.exe", "b.exe", "c.exe", "d.exe", "e.exe", "f.exe"}, 4, "a, b, c, d and 2 more"},
      {{"a.exe", "b.exe", "c.exe", "d.exe"}, 4, "a, b, c, d"},
      {{"a.exe", "b.exe", "c.exe", "d.exe", "e.exe"}, 4, "a, b, c, d and 1 more"},
      {{"Setup.EXE", "x.EXE.exe", "tool.Exe", "firefox-esr"}, 4, "Setup, x, tool.Exe, firefox-esr"},
      // ".exe" is taken off before ".EXE", never after it.
      {{"x.exe.EXE"}, 4, "x.exe"},
      {{".exe"}, 3, ""},
      {{}, 3, ""},
      {{"a", "b"}, 0, " and 2 more"},
  };
  for (const auto& c : cases) EXPECT_EQ(joinNames(c.names, c.n), c.want);
}

}  // namespace
