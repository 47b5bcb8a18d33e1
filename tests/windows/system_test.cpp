// Queries about this process and the machine.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>

#include "os/windows/elevation.h"
#include "os/windows/factory.h"
#include "os/windows/late_bound.h"
#include "os/windows/run_hidden.h"
#include "os/windows/system_queries.h"
#include "os/windows/text.h"
#include "support.h"
#include "util/strings.h"

namespace {

using namespace os::win;

TEST(ExePath, IsThisProgramsFullPath) {
  const std::string p = exePath();
  EXPECT_TRUE(util::iequals(p, wintest::selfPath())) << p;
  EXPECT_FALSE(util::startsWith(p, "\\\\?\\")) << p;
  ASSERT_GE(p.size(), 3u);
  EXPECT_EQ(p.substr(1, 2), ":\\");
  EXPECT_TRUE(util::endsWith(util::lower(p), "windows_tests.exe"));
  EXPECT_TRUE(wintest::fileExists(p));
  EXPECT_EQ(makeSystem()->exePath(), p);
}

// Where the link came from decides how it must go again.
enum class LinkKind { None, Windows, Unix };

std::string unixPath(const std::string& p) {
  using UnixName = char*(CDECL*)(LPCWSTR);
  const auto unixName = lateBound<UnixName>(L"kernel32.dll", "wine_get_unix_file_name");
  if (!unixName) return {};
  char* n = unixName(u16(p).c_str());
  std::string s = n ? n : "";
  HeapFree(GetProcessHeap(), 0, n);
  return s;
}

// Makes a symbolic link to target. Wine's CreateSymbolicLinkW reports success without
// making one, so under Wine a Unix link is made with the system's own "ln" (Wine runs
// Unix programs too); such a link is what Wine resolves.
LinkKind makeSymlink(const std::string& link, const std::string& target) {
  constexpr DWORD kUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  if (CreateSymbolicLinkW(u16(link).c_str(), u16(target).c_str(), kUnprivileged) &&
      wintest::fileExists(link))
    return LinkKind::Windows;
  const std::string unixLink = unixPath(link), unixTarget = unixPath(target);
  if (unixLink.empty() || unixTarget.empty()) return LinkKind::None;
  // Wine hands back no real process for a Unix program, so its end can't be awaited
  // or its exit code read: wait for its result instead.
  runHidden("Z:\\bin\\ln", {"-s", unixTarget, unixLink});
  return wintest::waitFor([&] { return wintest::fileExists(link); }, std::chrono::seconds(10))
             ? LinkKind::Unix
             : LinkKind::None;
}

// Wine's DeleteFileW on a Unix link deletes the target and leaves the link: a Unix
// link is removed by "rm".
void removeUnixLink(const std::string& link) {
  auto listed = [&] {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(u16(link).c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return false;
    FindClose(h);
    return true;
  };
  runHidden("Z:\\bin\\rm", {"-f", unixPath(link)});
  wintest::waitFor([&] { return !listed(); }, std::chrono::seconds(10));
}

TEST(ExePath, ResolvesASymbolicLink) {
  wintest::TempDir dir;
  const std::string target = dir.path() + "\\real.exe";
  const std::string link = dir.path() + "\\linked.exe";
  ASSERT_TRUE(CopyFileW(u16(wintest::selfPath()).c_str(), u16(target).c_str(), TRUE));
  const LinkKind kind = makeSymlink(link, target);
  if (kind == LinkKind::None) GTEST_SKIP() << "no symbolic link can be made here";
  // Started through the link, the system names the link as the module...
  const auto raw = runHidden(link, {"--child-module-path"});
  EXPECT_TRUE(raw.ok()) << raw.error;
  EXPECT_TRUE(util::iequals(raw.output, link)) << raw.output;
  // ...and exePath follows it to the real file.
  const auto resolved = runHidden(link, {"--child-exe-path"});
  EXPECT_TRUE(resolved.ok()) << resolved.error;
  EXPECT_TRUE(util::iequals(resolved.output, target)) << resolved.output;
  EXPECT_TRUE(util::iequals(finalPath(link), target));
  EXPECT_EQ(finalPath(dir.path() + "\\missing.exe"), "");
  if (kind == LinkKind::Unix) removeUnixLink(link);
}

TEST(ProcessImagePath, NamesARunningProcessOrNothing) {
  EXPECT_TRUE(util::iequals(processImagePath(GetCurrentProcessId()), wintest::selfPath()));
  EXPECT_EQ(processImagePath(0xFFFFFFF1u), "");
}

// A drive letter that this machine doesn't use.
std::string unusedRoot() {
  const DWORD used = GetLogicalDrives();
  for (char letter = 'Q'; letter <= 'Y'; ++letter)
    if (!(used & (1u << (letter - 'A')))) return std::string(1, letter) + ":\\";
  return {};
}

TEST(DriveType, ReportsTheSystemsCodes) {
  EXPECT_EQ(driveType(""), 0);
  EXPECT_EQ(driveType("C:\\"), os::DriveFixed);
  const std::string unused = unusedRoot();
  ASSERT_FALSE(unused.empty());
  EXPECT_EQ(driveType(unused), os::DriveNoRoot);
  EXPECT_EQ(makeSystem()->driveType("C:\\"), os::DriveFixed);
}

TEST(VolumeLabel, EmptyWhenThereIsNoVolume) {
  EXPECT_EQ(volumeLabel(""), "");
  EXPECT_EQ(volumeLabel(unusedRoot()), "");
}

TEST(PowerStatus, IsKnownAndInRange) {
  const os::PowerStatus s = powerStatus();
  ASSERT_TRUE(s.known);
  EXPECT_TRUE((s.percent >= 0 && s.percent <= 100) || s.percent == 255) << s.percent;
  if (s.onBattery) {
    EXPECT_TRUE(s.hasBattery) << "running on a battery that is not there";
  }
}

TEST(IsAdmin, AgreesWithTheShell) {
  EXPECT_EQ(isAdmin(), IsUserAnAdmin() != FALSE);
  EXPECT_EQ(makeSystem()->isAdmin(), isAdmin());
}

TEST(OwnPid, IsThisProcess) { EXPECT_EQ(makeSystem()->ownPid(), GetCurrentProcessId()); }

}  // namespace
