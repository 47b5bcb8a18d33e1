/*
 * Builds application groups from a process table through the test rig's app object and checks the
 * result. Aliases of one application merge under one key, while system, other-session, protected
 * and own processes are left out. Usage is summed per group, with GPU capped at 100, and the
 * busiest group comes first. Further cases cover the Busy and Idle bands, the Linux name tables,
 * named filling Name and Path from the main process, and groupProcs dropping processes that ended.
 */
#include <gtest/gtest.h>

#include "unit/app/app_rig.h"

namespace {

using apprig::AppRig;
using boosting::AppGroup;
using monitor::Proc;

// Each process adds PrivateWS 10 and VRAM 5, so a group of four members has Memory 40 and VRAM 20.
Proc proc(uint32_t pid, const std::string& name, double cpu = 0, double gpu = 0,
          int64_t created = 1000, uint32_t session = apprig::kSession) {
  Proc p;
  p.PID = pid;
  p.Name = name;
  p.CPU = cpu;
  p.GPU = gpu;
  p.CreateTime = created;
  p.Session = session;
  p.PrivateWS = 10;
  p.VRAM = 5;
  return p;
}

class GroupsTest : public ::testing::Test {
 protected:
  // Processes built by proc default to this same session; without it, all of them would be dropped
  // as another user's.
  GroupsTest() { rig.a->session = apprig::kSession; }
  std::vector<AppGroup> build(const std::vector<Proc>& table) { return rig.a->buildGroups(table); }
  AppRig rig;
};

TEST_F(GroupsTest, OllamaAliasesFormOneGroupRepresentedByTheOldestOwnName) {
  auto groups = build({
      proc(30, "ollama app.exe", 1, 0, 100),
      proc(31, "ollama.exe", 2, 0, 300),
      proc(32, "ollama_llama_server.exe", 40, 30, 400),
      proc(33, "Ollama.exe", 3, 0, 200),
  });
  ASSERT_EQ(groups.size(), 1u);
  const AppGroup& g = groups[0];
  EXPECT_EQ(g.Key, "ollama.exe");
  // Among the processes named like the key, compared case-blind, PID 33 (created 200) beats PID 31
  // (created 300); alias PID 30 is older but cannot lead.
  EXPECT_EQ(g.MainPID, 33u) << "the oldest process named ollama.exe, not the older alias";
  EXPECT_EQ(g.Created, 200);
  EXPECT_EQ(g.PIDs, (std::vector<uint32_t>{30, 31, 32, 33}));
  EXPECT_DOUBLE_EQ(g.CPU, 46);
  EXPECT_DOUBLE_EQ(g.GPU, 30);
  EXPECT_EQ(g.Memory, 40u);
  EXPECT_EQ(g.VRAM, 20u);
  EXPECT_TRUE(g.Name.empty() && g.Path.empty()) << "named fills these, not grouping";
}

// With no process named like the key, the first table entry leads even though PID 41 is older, and
// Created stays 0.
TEST_F(GroupsTest, AnApplicationSeenOnlyThroughAliasesIsItsFirstProcess) {
  auto groups = build({proc(40, "ollama_llama_server.exe", 0, 0, 500),
                       proc(41, "ollama app.exe", 0, 0, 100)});
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].MainPID, 40u);
  EXPECT_EQ(groups[0].Created, 0) << "chosen without a name match";
}

// Dropped are PID 0, PID 4 under any name, service hosts in any letter case, the shell, sessions 2
// and 0, the program's own PID and PID 1; the PID 4 process does not join PID 55's group despite
// the same name.
TEST_F(GroupsTest, SystemOtherSessionsProtectedAndOwnProcessAreNeverGrouped) {
  auto groups = build({
      proc(0, "System Idle Process", 90),
      proc(4, "notepad.exe", 50),  // pid 4 is the System process whatever it is called
      proc(50, "svchost.exe", 30),
      proc(51, "SvcHost.EXE", 30),
      proc(52, "explorer.exe", 30),
      proc(53, "game.exe", 30, 0, 1000, 2),  // another user's session
      proc(54, "game.exe", 30, 0, 1000, 0),  // services
      proc(apprig::kOwnPID, "Quorvane+.exe", 30),
      proc(1, "init", 30),  // the first process of the system or of a namespace
      proc(55, "notepad.exe", 1),
  });
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].Key, "notepad.exe");
  EXPECT_EQ(groups[0].PIDs, (std::vector<uint32_t>{55}));
}

// b's GPU sums to 140 and is capped to 100, while c's CPU sum of 150 is not capped, giving the
// order c, b, d, a.
TEST_F(GroupsTest, GraphicsIsCappedProcessorIsNotAndTheBusiestComesFirst) {
  auto groups = build({
      proc(60, "a.exe", 5, 0),
      proc(61, "b.exe", 0, 70), proc(62, "b.exe", 0, 70),
      proc(63, "c.exe", 80, 0), proc(64, "c.exe", 70, 0),
      proc(65, "d.exe", 50, 10),
  });
  ASSERT_EQ(groups.size(), 4u);
  EXPECT_EQ(groups[0].Key, "c.exe");
  EXPECT_DOUBLE_EQ(groups[0].CPU, 150) << "processor sums are not capped";
  EXPECT_EQ(groups[1].Key, "b.exe");
  EXPECT_DOUBLE_EQ(groups[1].GPU, 100) << "two processes at 70 % graphics";
  EXPECT_EQ(groups[2].Key, "d.exe");
  EXPECT_EQ(groups[3].Key, "a.exe");
}

// Busy starts at CPU 12 or GPU 25; Idle needs CPU under 4 and GPU under 8; 3 % CPU with 10 % GPU
// is neither.
TEST(AppGroupBands, BusyAndIdle) {
  struct Case {
    double cpu, gpu;
    bool busy, idle;
  } cases[] = {
      {12, 0, true, false},   {11.99, 24.99, false, false}, {0, 25, true, false},
      {3.99, 7.99, false, true}, {4, 0, false, false},    {0, 8, false, false},
      {3, 10, false, false},  {0, 0, false, true},
  };
  for (const auto& c : cases) {
    AppGroup g;
    g.CPU = c.cpu;
    g.GPU = c.gpu;
    EXPECT_EQ(g.Busy(), c.busy) << c.cpu << "/" << c.gpu;
    EXPECT_EQ(g.Idle(), c.idle) << c.cpu << "/" << c.gpu;
  }
}

// python3.12 and python3 share the key python, systemd is left out, and PID 73 is dropped because
// its session 0 differs from the app's 1000.
TEST(GroupsOnLinux, LinuxAliasesAndOwnSessionByUser) {
  AppRig rig(boosting::linuxNameTables());
  rig.a->session = 1000;
  auto groups = rig.a->buildGroups({proc(70, "python3.12", 20, 0, 1, 1000),
                                    proc(71, "python3", 20, 0, 2, 1000),
                                    proc(72, "systemd", 20, 0, 3, 1000),
                                    proc(73, "python3", 20, 0, 2, 0)});
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].Key, "python");
  EXPECT_EQ(groups[0].PIDs, (std::vector<uint32_t>{70, 71}));
}

TEST_F(GroupsTest, NamedFillsNameAndPathOnceAndFallsBackToTheKey) {
  rig.start(80, "blender.exe", 777);
  // Paths are keyed by PID and creation time, so this one belongs only to the PID 80 started at
  // 777.
  rig.processes->paths[{80, 777}] = "C:\\Program Files\\Blender\\blender.exe";
  rig.processes->versions["C:\\Program Files\\Blender\\blender.exe|FileDescription"] = "Blender";
  rig.tick();
  AppGroup g;
  g.Key = "blender.exe";
  g.MainPID = 80;
  AppGroup n = rig.a->named(g);
  EXPECT_EQ(n.Name, "Blender");
  EXPECT_EQ(n.Path, "C:\\Program Files\\Blender\\blender.exe");
  // A group with a path is handed back unchanged.
  n.Name = "Kept";
  // n already has a Path, so named returns it unchanged and the edited Name survives.
  EXPECT_EQ(rig.a->named(n).Name, "Kept");
  // The main process is gone: the key is the name.
  AppGroup gone;
  gone.Key = "gone.exe";
  gone.MainPID = 9999;
  EXPECT_EQ(rig.a->named(gone).Name, "gone.exe");
  EXPECT_EQ(rig.a->named(gone).Path, "");
}

TEST_F(GroupsTest, GroupProcsSkipsProcessesThatEnded) {
  rig.start(90, "a.exe");
  rig.start(91, "a.exe");
  rig.tick();
  AppGroup g;
  g.PIDs = {90, 91, 92};
  // PID 91 ends and PID 92 was never started, so after the next tick only PID 90 of the group's
  // three PIDs is live.
  rig.stop(91);
  rig.tick();
  auto live = rig.a->groupProcs(g);
  ASSERT_EQ(live.size(), 1u);
  EXPECT_EQ(live[0].PID, 90u);
}

}  // namespace
