// The process table and the details of a process's program file.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "os/windows/factory.h"
#include "os/windows/text.h"
#include "support.h"
#include "util/strings.h"

namespace {

using namespace os::win;

const os::procRaw* find(const std::vector<os::procRaw>& table, uint32_t pid) {
  auto it =
      std::find_if(table.begin(), table.end(), [&](const os::procRaw& p) { return p.PID == pid; });
  return it == table.end() ? nullptr : &*it;
}

int64_t creationTime(HANDLE process) {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
  return int64_t((uint64_t(created.dwHighDateTime) << 32) | created.dwLowDateTime);
}

std::string fileName(const std::string& path) { return path.substr(path.find_last_of("\\/") + 1); }

// A copy of the test program that waits until the test ends it.
struct SleepingChild {
  wintest::Child c = wintest::startSelf(L"--child-sleep 60000");
  ~SleepingChild() {
    if (c.process) {
      TerminateProcess(c.process.get(), 0);
      WaitForSingleObject(c.process.get(), 10000);
    }
  }
};

TEST(WinProcesses, TableListsThisProcessAndItsChild) {
  SleepingChild child;
  ASSERT_TRUE(child.c.process);
  auto processes = makeProcesses();
  std::vector<os::procRaw> table;
  ASSERT_TRUE(wintest::waitFor(
      [&] { return processes->readProcesses(table) && find(table, child.c.pid); }));

  const std::string exe = util::lower(fileName(wintest::selfPath()));
  const os::procRaw* self = find(table, GetCurrentProcessId());
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(util::lower(self->Name), exe);
  EXPECT_GE(self->Threads, 1u);
  EXPECT_GT(self->WorkingSet, 0u);
  EXPECT_EQ(self->CreateTime, creationTime(GetCurrentProcess()));

  const os::procRaw* kid = find(table, child.c.pid);
  ASSERT_NE(kid, nullptr);
  EXPECT_EQ(util::lower(kid->Name), exe);
  EXPECT_EQ(kid->PPID, GetCurrentProcessId());
  EXPECT_EQ(kid->CreateTime, creationTime(child.c.process.get()));
  EXPECT_GE(kid->CreateTime, self->CreateTime);

  // Every pid at most once, and storage reused from call to call.
  std::vector<uint32_t> pids;
  for (const os::procRaw& p : table) pids.push_back(p.PID);
  std::sort(pids.begin(), pids.end());
  EXPECT_EQ(std::adjacent_find(pids.begin(), pids.end()), pids.end());
  ASSERT_TRUE(processes->readProcesses(table));
  EXPECT_NE(find(table, GetCurrentProcessId()), nullptr);
}

TEST(WinProcesses, ProcessorTimeOfABusyProcessGrows) {
  auto processes = makeProcesses();
  std::vector<os::procRaw> before, after;
  ASSERT_TRUE(processes->readProcesses(before));
  volatile uint64_t spin = 0;
  const ULONGLONG until = GetTickCount64() + 200;
  while (GetTickCount64() < until) spin = spin + 1;
  ASSERT_TRUE(processes->readProcesses(after));
  const os::procRaw* a = find(before, GetCurrentProcessId());
  const os::procRaw* b = find(after, GetCurrentProcessId());
  ASSERT_TRUE(a && b);
  EXPECT_GT(b->CPUTime, a->CPUTime);
}

TEST(WinProcesses, PathOfThisProcessAndOfAChild) {
  SleepingChild child;
  ASSERT_TRUE(child.c.process);
  auto processes = makeProcesses();
  const std::string self = wintest::selfPath();
  EXPECT_TRUE(util::iequals(processes->processPath(GetCurrentProcessId(), -1), self));
  EXPECT_TRUE(util::iequals(
      processes->processPath(GetCurrentProcessId(), creationTime(GetCurrentProcess())), self));
  const int64_t created = creationTime(child.c.process.get());
  ASSERT_NE(created, 0);
  EXPECT_TRUE(util::iequals(processes->processPath(child.c.pid, created), self));
  EXPECT_TRUE(util::iequals(processes->processPath(child.c.pid, -1), self));
}

TEST(WinProcesses, PathRefusesAnotherCreationTime) {
  SleepingChild child;
  ASSERT_TRUE(child.c.process);
  auto processes = makeProcesses();
  const int64_t created = creationTime(child.c.process.get());
  ASSERT_NE(created, 0);
  // A pid that went to a new process must not lend the new program's path.
  EXPECT_EQ(processes->processPath(child.c.pid, created + 1), "");
  EXPECT_EQ(processes->processPath(child.c.pid, created - 10000000), "");
  EXPECT_EQ(processes->processPath(child.c.pid, 0), "");
}

TEST(WinProcesses, PathOfAProcessThatEndedIsEmpty) {
  wintest::Child c = wintest::startSelf(L"--child-exit 0");
  ASSERT_TRUE(c.process);
  const int64_t created = creationTime(c.process.get());
  ASSERT_EQ(wintest::waitExit(c.process.get()), 0u);
  const DWORD pid = c.pid;
  c.process.reset();  // the last handle: the process is gone
  auto processes = makeProcesses();
  // Wine forgets an ended process a moment after its last handle went; a new process
  // under the same pid has another creation time.
  EXPECT_TRUE(wintest::waitFor([&] { return processes->processPath(pid, created).empty(); },
                               std::chrono::seconds(10)));
  EXPECT_EQ(processes->processPath(0xFFFFFFF0u, -1), "");
}

// A process that ended is no longer listed, even while this test still holds its handle
// (which keeps the process object, and its pid, alive). Wine already leaves such a process
// out of its table; where the system keeps it there, it has no thread left and the
// table's reader drops it (see stillRuns, tested on a synthesized table).
TEST(WinProcesses, ProcessThatEndedIsNotListedWhileAHandleIsOpen) {
  SleepingChild child;
  ASSERT_TRUE(child.c.process);
  auto processes = makeProcesses();
  std::vector<os::procRaw> table;
  ASSERT_TRUE(wintest::waitFor(
      [&] { return processes->readProcesses(table) && find(table, child.c.pid); }))
      << "listed while it runs";
  ASSERT_TRUE(TerminateProcess(child.c.process.get(), 7));
  ASSERT_EQ(wintest::waitExit(child.c.process.get()), 7u);
  ASSERT_TRUE(processes->readProcesses(table));
  EXPECT_EQ(find(table, child.c.pid), nullptr) << "ended, its handle still open";
  EXPECT_NE(find(table, GetCurrentProcessId()), nullptr);
}

TEST(WinProcesses, ProgramNamesCarryExtensions) {
  EXPECT_TRUE(makeProcesses()->namesHaveExtensions());
}

}  // namespace
