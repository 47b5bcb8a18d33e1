// Running this test program "as administrator". Wine has no consent prompt; where its
// shell carries the "runas" verb out, the real path is exercised.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include "os/windows/elevation.h"
#include "os/windows/factory.h"
#include "os/windows/text.h"
#include "support.h"

namespace {

using namespace os::win;

// Whether the shell here starts a program for "runas" at all.
bool shellRunsElevated() {
  const std::wstring file = u16(wintest::selfPath());
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpVerb = L"runas";
  info.lpFile = file.c_str();
  info.lpParameters = L"--child-exit 0";
  info.nShow = SW_HIDE;
  if (!ShellExecuteExW(&info) || !info.hProcess) return false;
  WaitForSingleObject(info.hProcess, 20000);
  CloseHandle(info.hProcess);
  return true;
}

TEST(RunElevated, SucceedsOnlyWithExitCodeZero) {
  if (!shellRunsElevated()) GTEST_SKIP() << "the shell here does not carry out \"runas\"";
  EXPECT_TRUE(runElevated(wintest::selfPath(), "--child-exit 0"));
  EXPECT_FALSE(runElevated(wintest::selfPath(), "--child-exit 7"));
  auto programs = makePrograms();
  EXPECT_TRUE(programs->runElevated(wintest::selfPath(), {"--child-exit", "0"}));
  EXPECT_FALSE(programs->runElevated(wintest::selfPath(), {"--child-exit", "2"}));
}

TEST(RunElevated, AProgramStillRunningAtTheLimitFails) {
  if (!shellRunsElevated()) GTEST_SKIP() << "the shell here does not carry out \"runas\"";
  // The child would succeed after 3 s; the limit here is a tenth of that.
  EXPECT_FALSE(runElevated(wintest::selfPath(), "--child-sleep 3000", 300));
}

TEST(RunElevated, AMissingProgramFails) {
  EXPECT_FALSE(runElevated("C:\\no\\such\\program.exe", ""));
  EXPECT_FALSE(runElevatedNoWait("C:\\no\\such\\program.exe", ""));
}

TEST(RunElevatedNoWait, StartsTheProgram) {
  if (!shellRunsElevated()) GTEST_SKIP() << "the shell here does not carry out \"runas\"";
  wintest::TempDir dir;
  const std::string marker = dir.path() + "\\started";
  EXPECT_TRUE(runElevatedNoWait(wintest::selfPath(), "--child-touch \"" + marker + "\""));
  EXPECT_TRUE(wintest::waitFor([&] { return wintest::fileExists(marker); }));
}

}  // namespace
