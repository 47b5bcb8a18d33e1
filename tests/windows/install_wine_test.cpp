// The program's copies and its Run entry on the Windows backend, under Wine.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "os/windows/factory.h"
#include "os/windows/parse/shortcut_script.h"
#include "os/windows/reg.h"
#include "os/windows/self_update.h"
#include "os/windows/text.h"
#include "support.h"
#include "util/paths.h"

namespace {

// The whole file as bytes, opened through util::fsPath; empty when it is missing.
std::string readAll(const std::string& path) {
  std::ifstream f(util::fsPath(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

void writeAll(const std::string& path, const std::string& bytes) {
  std::ofstream(util::fsPath(path), std::ios::binary) << bytes;
}

TEST(RunValueWine, WritesReadsAndRemovesTheQuorvaneValue) {
  auto entry = os::win::makeStartEntry();
  const char* run = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  // The path holds a quote, a dollar sign and parentheses; the stored command wraps it in double
  // quotes and adds --background.
  ASSERT_TRUE(entry->write("C:\\Program Files\\Q'uo $(x)\\Quorvane+.exe"));
  EXPECT_EQ(os::win::regString(HKEY_CURRENT_USER, run, "Quorvane"),
            "\"C:\\Program Files\\Q'uo $(x)\\Quorvane+.exe\" --background");
  EXPECT_EQ(entry->command(), "\"C:\\Program Files\\Q'uo $(x)\\Quorvane+.exe\" --background");
  EXPECT_TRUE(entry->remove());
  EXPECT_FALSE(entry->command());
  EXPECT_FALSE(os::win::regString(HKEY_CURRENT_USER, run, "Quorvane"));
  // Removing when no value exists still reports success.
  EXPECT_TRUE(entry->remove()) << "none left is what was asked";
}

TEST(InstallWine, FoldersCopiesAndDrives) {
  wintest::TempDir tmp;
  auto programs = os::win::makePrograms();
  auto install = os::win::makeInstall(*programs);
  // installDir follows LOCALAPPDATA, so setting it here fixes the expected path.
  ASSERT_TRUE(SetEnvironmentVariableW(L"LOCALAPPDATA", L"C:\\users\\test\\Local Data"));
  EXPECT_EQ(install->installDir(), "C:\\users\\test\\Local Data\\Programs\\Quorvane+");
  EXPECT_EQ(install->programFileName(), "Quorvane+.exe");
  EXPECT_TRUE(install->driveLetters());
  // The root comes back with an upper-case letter even for a lower-case one.
  EXPECT_EQ(install->driveRootOf("c:\\apps\\Quorvane+.exe"), "C:\\");

  const std::vector<std::string> roots = install->stickRoots();
  EXPECT_NE(std::find(roots.begin(), roots.end(), "C:\\"), roots.end());
  EXPECT_TRUE(install->rootPresent("C:\\"));
  // Every stick root has the form X:\.
  for (const auto& r : roots) EXPECT_TRUE(r.size() == 3 && r[1] == ':' && r[2] == '\\') << r;

  const std::string folder = tmp.path() + "\\a\\b c";
  ASSERT_EQ(install->makeFolders(folder), "");
  const std::string src = tmp.path() + "\\src.bin";
  // 3 MiB of 'q' followed by "end", so a copy cut short would lose the tail.
  writeAll(src, std::string(3u << 20, 'q') + "end");
  const std::string target = folder + "\\Quorvane+.exe";
  writeAll(target, "old");
  // The copy goes to a .new file beside the target; an empty string means success.
  ASSERT_EQ(install->copyFlushed(src, target + ".new"), "");
  EXPECT_EQ(readAll(target), "old") << "the old copy stays until the rename";
  // replace moves .new over the target, and no .new is left behind.
  ASSERT_EQ(install->replace(target + ".new", target), "");
  EXPECT_EQ(readAll(target), readAll(src));
  EXPECT_FALSE(wintest::fileExists(target + ".new"));

  // A copy from a missing source returns error text and leaves no partial .new file.
  EXPECT_NE(install->copyFlushed(tmp.path() + "\\missing", target + ".new"), "");
  EXPECT_FALSE(wintest::fileExists(target + ".new"));
  // A failed replace leaves the current target as it was.
  EXPECT_NE(install->replace(tmp.path() + "\\missing", target), "");
  EXPECT_EQ(readAll(target), readAll(src));
}

// The installer's start and the updater's restart share one way of starting a program:
// each argument arrives whole, whatever it holds, and a missing program is a failure.
TEST(InstallWine, DetachedStartsOfInstallAndUpdateKeepEveryArgumentWhole) {
  wintest::TempDir tmp;
  auto programs = os::win::makePrograms();
  auto self = os::win::makeSelfUpdate();
  struct Starter {
    const char* name;
    std::function<bool(const std::string&, const std::vector<std::string>&)> start;
  };
  // Both ways of starting are wrapped to the same boolean shape; startDetached reports success as
  // an empty error string.
  const Starter starters[] = {
      {"startDetached",
       [&](const std::string& exe, const std::vector<std::string>& args) {
         return programs->startDetached(exe, args).empty();
       }},
      {"startCopy",
       [&](const std::string& exe, const std::vector<std::string>& args) {
         return self->startCopy(exe, args);
       }},
  };
  for (const Starter& s : starters) {
    SCOPED_TRACE(s.name);
    const std::string file = tmp.path() + "\\" + s.name + " args";
    // --child-write-args and the file are for the child itself; only the four arguments after them
    // are recorded.
    ASSERT_TRUE(s.start(wintest::selfPath(), {"--child-write-args", file, "--after-install",
                                              "two words", "q\"uote", "ends in\\"}));
    ASSERT_TRUE(wintest::waitFor([&] { return wintest::fileExists(file + ".done"); }));
    // 15 is the length of --after-install; the quote and the trailing backslash count as one
    // character each, giving 6 and 8.
    EXPECT_EQ(readAll(file), "15:--after-install\n9:two words\n6:q\"uote\n8:ends in\\\n");
    // A program that doesn't exist is a failure for both.
    EXPECT_FALSE(s.start(tmp.path() + "\\no such program.exe", {}));
  }
}

TEST(InstallWine, ShortcutsByPowerShellFromTheSystemFolderWithEveryPathQuoted) {
  using os::win::u16;
  wchar_t sys[MAX_PATH];
  // GetSystemDirectoryW returns the length without the terminator.
  UINT n = GetSystemDirectoryW(sys, MAX_PATH);
  ASSERT_GT(n, 0u);
  const std::string folderOfPs = os::win::narrow(std::wstring_view(sys, n)) + "\\WindowsPowerShell\\v1.0";
  const std::string ps = folderOfPs + "\\powershell.exe";
  wintest::TempDir tmp;
  // Wine's own stub is kept aside and put back afterwards.
  const std::string saved = tmp.path() + "\\powershell.stub";
  // hadStub is false when there was no file to copy; then the copy of this program is deleted
  // afterwards instead of being replaced.
  const bool hadStub = CopyFileW(u16(ps).c_str(), u16(saved).c_str(), FALSE) != FALSE;
  std::error_code ec;
  std::filesystem::create_directories(util::fsPath(folderOfPs), ec);
  // This test program takes powershell.exe's place in the system folder; with the log variable
  // set, it records its own path and its arguments.
  ASSERT_TRUE(CopyFileW(u16(wintest::selfPath()).c_str(), u16(ps).c_str(), FALSE));
  const std::string log = tmp.path() + "\\powershell.log";
  SetEnvironmentVariableW(L"QUORVANE_TEST_POWERSHELL_LOG", u16(log).c_str());

  // A folder whose name would end a carelessly quoted string, with a planted PowerShell.
  const std::string folder = tmp.path() + "\\it's $(Start-Process calc); here";
  std::filesystem::create_directories(util::fsPath(folder), ec);
  // A decoy powershell.exe beside the program; the log has to show that the one in the system
  // folder ran, not this one.
  CopyFileW(u16(wintest::selfPath()).c_str(), u16(folder + "\\powershell.exe").c_str(), FALSE);
  const std::string exe = folder + "\\Quorvane+.exe";

  auto programs = os::win::makePrograms();
  auto install = os::win::makeInstall(*programs);
  install->makeShortcuts(exe, "", "");
  const bool recorded = wintest::waitFor([&] { return wintest::fileExists(log + ".done"); });

  // The variable is cleared and the stub put back before any assertion, so a failure doesn't leave
  // them changed.
  SetEnvironmentVariableW(L"QUORVANE_TEST_POWERSHELL_LOG", nullptr);
  if (hadStub) CopyFileW(u16(saved).c_str(), u16(ps).c_str(), FALSE);
  else DeleteFileW(u16(ps).c_str());

  ASSERT_TRUE(recorded) << "PowerShell was not started";
  const std::string text = readAll(log);
  const size_t firstLine = text.find('\n');
  ASSERT_NE(firstLine, std::string::npos);
  // _stricmp, because Windows paths ignore case.
  EXPECT_EQ(_stricmp(text.substr(0, firstLine).c_str(), ps.c_str()), 0)
      << "the one in the system folder, not " << text.substr(0, firstLine);
  std::string expected;
  // The expected arguments come from the same script and argument builders the installer uses,
  // written as length:value lines.
  for (const auto& a : os::win::powerShellArgs(os::win::shortcutScript(exe, folder)))
    expected += std::to_string(a.size()) + ":" + a + "\n";
  EXPECT_EQ(text.substr(firstLine + 1), expected);
}

}  // namespace
