// The program's copies and its Run entry on the Windows backend, under Wine.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "os/windows/factory.h"
#include "os/windows/reg.h"
#include "support.h"
#include "util/paths.h"

namespace {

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
  ASSERT_TRUE(entry->write("C:\\Program Files\\Q'uo $(x)\\Quorvane+.exe"));
  EXPECT_EQ(os::win::regString(HKEY_CURRENT_USER, run, "Quorvane"),
            "\"C:\\Program Files\\Q'uo $(x)\\Quorvane+.exe\" --background");
  EXPECT_EQ(entry->command(), "\"C:\\Program Files\\Q'uo $(x)\\Quorvane+.exe\" --background");
  EXPECT_TRUE(entry->remove());
  EXPECT_FALSE(entry->command());
  EXPECT_FALSE(os::win::regString(HKEY_CURRENT_USER, run, "Quorvane"));
  EXPECT_TRUE(entry->remove()) << "none left is what was asked";
}

TEST(InstallWine, FoldersCopiesAndDrives) {
  wintest::TempDir tmp;
  auto programs = os::win::makePrograms();
  auto install = os::win::makeInstall(*programs);
  ASSERT_TRUE(SetEnvironmentVariableW(L"LOCALAPPDATA", L"C:\\users\\test\\Local Data"));
  EXPECT_EQ(install->installDir(), "C:\\users\\test\\Local Data\\Programs\\Quorvane+");
  EXPECT_EQ(install->programFileName(), "Quorvane+.exe");
  EXPECT_TRUE(install->driveLetters());
  EXPECT_EQ(install->driveRootOf("c:\\apps\\Quorvane+.exe"), "C:\\");

  const std::vector<std::string> roots = install->stickRoots();
  EXPECT_NE(std::find(roots.begin(), roots.end(), "C:\\"), roots.end());
  EXPECT_TRUE(install->rootPresent("C:\\"));
  for (const auto& r : roots) EXPECT_TRUE(r.size() == 3 && r[1] == ':' && r[2] == '\\') << r;

  const std::string folder = tmp.path() + "\\a\\b c";
  ASSERT_EQ(install->makeFolders(folder), "");
  const std::string src = tmp.path() + "\\src.bin";
  writeAll(src, std::string(3u << 20, 'q') + "end");
  const std::string target = folder + "\\Quorvane+.exe";
  writeAll(target, "old");
  ASSERT_EQ(install->copyFlushed(src, target + ".new"), "");
  EXPECT_EQ(readAll(target), "old") << "the old copy stays until the rename";
  ASSERT_EQ(install->replace(target + ".new", target), "");
  EXPECT_EQ(readAll(target), readAll(src));
  EXPECT_FALSE(wintest::fileExists(target + ".new"));

  EXPECT_NE(install->copyFlushed(tmp.path() + "\\missing", target + ".new"), "");
  EXPECT_FALSE(wintest::fileExists(target + ".new"));
  EXPECT_NE(install->replace(tmp.path() + "\\missing", target), "");
  EXPECT_EQ(readAll(target), readAll(src));
}

TEST(InstallWine, StartDetachedRunsTheProgramWithItsArguments) {
  wintest::TempDir tmp;
  auto programs = os::win::makePrograms();
  const std::string file = tmp.path() + "\\touched by child";
  EXPECT_EQ(programs->startDetached(wintest::selfPath(), {"--child-touch", file}), "");
  EXPECT_TRUE(wintest::waitFor([&] { return wintest::fileExists(file); }));
  EXPECT_NE(programs->startDetached(tmp.path() + "\\no such program.exe", {}), "");
}

}  // namespace
