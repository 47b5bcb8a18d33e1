// The process primitives on a real child process: a suspended copy of this test program.
#include <gtest/gtest.h>
#include <windows.h>

#include "os/windows/process_control.h"

namespace {

using os::Efficiency;
using os::win::WindowsProcessControl;

class SuspendedChild : public ::testing::Test {
 protected:
  PROCESS_INFORMATION child{};

  void SetUp() override {
    wchar_t self[MAX_PATH];
    ASSERT_GT(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_list_tests";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    ASSERT_TRUE(::CreateProcessW(self, command.data(), nullptr, nullptr, FALSE,
                                 CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr, nullptr, &si, &child));
  }
  void TearDown() override {
    if (!child.hProcess) return;
    ::TerminateProcess(child.hProcess, 0);
    ::WaitForSingleObject(child.hProcess, 10000);
    ::CloseHandle(child.hThread);
    ::CloseHandle(child.hProcess);
  }
  DWORD classSeen() { return ::GetPriorityClass(child.hProcess); }
};

TEST_F(SuspendedChild, EachRoleIsAppliedAndTheSavedClassComesBack) {
  WindowsProcessControl pc;
  const uint32_t pid = child.dwProcessId;
  auto saved = pc.getPriority(pid);
  ASSERT_TRUE(saved);
  EXPECT_EQ(*saved, uint32_t(NORMAL_PRIORITY_CLASS));
  EXPECT_FALSE(pc.isRaised(*saved));
  struct Case { uint32_t cls; Efficiency eff; };
  const Case cases[] = {{os::kPriorityHigh, Efficiency::Off},
                        {os::kPriorityBelowNormal, Efficiency::On},
                        {os::kPriorityIdle, Efficiency::On}};
  for (const auto& c : cases) {
    EXPECT_TRUE(pc.setPriority(pid, c.cls, c.eff)) << std::hex << c.cls;
    EXPECT_EQ(classSeen(), c.cls);
    EXPECT_EQ(pc.getPriority(pid), c.cls);
    EXPECT_TRUE(pc.setPriority(pid, *saved, Efficiency::Default));
    EXPECT_EQ(classSeen(), DWORD(NORMAL_PRIORITY_CLASS));
  }
  EXPECT_TRUE(pc.isRaised(os::kPriorityHigh));
  EXPECT_TRUE(pc.isRaised(os::kPriorityRealtime));
}

TEST_F(SuspendedChild, EfficiencyModeAloneLeavesThePriority) {
  WindowsProcessControl pc;
  // Where the system lacks power throttling the call is skipped; either way no crash
  // and the priority stays.
  for (Efficiency e : {Efficiency::On, Efficiency::Off, Efficiency::Default})
    EXPECT_TRUE(pc.setPriority(child.dwProcessId, 0, e));
  EXPECT_EQ(classSeen(), DWORD(NORMAL_PRIORITY_CLASS));
}

TEST(ProcessControlWithoutProcess, AProcessThatIsGoneIsRefused) {
  WindowsProcessControl pc;
  // Process ids are multiples of 4; this one is never handed out.
  EXPECT_FALSE(pc.getPriority(0xFFFFFFF1u));
  EXPECT_FALSE(pc.setPriority(0xFFFFFFF1u, os::kPriorityHigh, Efficiency::Off));
  (void)pc.foregroundPID();  // no desktop under the test runner: any answer, no crash
}

}  // namespace
