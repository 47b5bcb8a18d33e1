// Linux drives on this machine: "/" listed first as the system drive, and the speed test
// file written unbuffered and read back whole without ever having a name in its folder.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "os/linux/drives.h"
#include "os/system.h"
#include "unit/os/linux/linux_test_support.h"

namespace {

std::set<std::string> namesIn(const std::string& folder) {
  std::set<std::string> out;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(d)) out.insert(e->d_name);
    ::closedir(d);
  }
  return out;
}

// The files this process holds open whose target reads like a deleted entry of folder.
int openDeletedIn(const std::string& folder) {
  int n = 0;
  for (const std::string& fd : namesIn("/proc/self/fd")) {
    char target[4096];
    ssize_t len = ::readlink(("/proc/self/fd/" + fd).c_str(), target, sizeof target - 1);
    if (len <= 0) continue;
    std::string t(target, size_t(len));
    if (t.rfind(folder + "/", 0) == 0 && t.find("(deleted)") != std::string::npos) ++n;
  }
  return n;
}

TEST(LinuxDrives, TheRootFileSystemIsTheSystemDriveAndComesFirst) {
  auto drives = os::lnx::makeDrives();
  std::vector<os::DriveFacts> list = drives->list();
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list[0].letter, "/");
  EXPECT_EQ(list[0].root, "/");
  EXPECT_TRUE(list[0].isSystem);
  EXPECT_GT(list[0].total, 0u);
  EXPECT_LE(list[0].free, list[0].total);
  EXPECT_FALSE(list[0].fs.empty());
  for (size_t i = 1; i < list.size(); ++i) EXPECT_FALSE(list[i].isSystem) << list[i].letter;
}

TEST(LinuxDrives, TheTestFolderOfRootIsTheTempFolderOnlyWhenItLiesOnRoot) {
  auto same = [](const std::string&, const std::string&) { return true; };
  auto other = [](const std::string&, const std::string&) { return false; };
  EXPECT_EQ(os::lnx::testFolderFor("/", "/tmp", same), "/tmp");
  EXPECT_EQ(os::lnx::testFolderFor("/", "/tmp", other), "/var/tmp");
  EXPECT_EQ(os::lnx::testFolderFor("/media/stick", "/tmp", same), "/media/stick");
}

TEST(LinuxDrives, TheTestFileIsWrittenAndReadBackWithoutAName) {
  auto drives = os::lnx::makeDrives();
  const std::vector<os::DriveFacts> list = drives->list();
  ASSERT_FALSE(list.empty());
  // A temp folder of the test's own, so other programs' files coming and going in the shared
  // one don't count (the product takes it when it lies on "/", else /var/tmp).
  linuxtest::TempFolder own;
  linuxtest::EnvGuard env("TMPDIR", own.path().c_str());
  const std::string folder = own.path();
  struct stat a {}, b {};
  ASSERT_EQ(::stat(folder.c_str(), &a), 0);
  ASSERT_EQ(::stat("/", &b), 0);
  const std::string testFolder = a.st_dev == b.st_dev ? folder : "/var/tmp";
  const std::set<std::string> before = namesIn(testFolder);
  const int deletedBefore = openDeletedIn(testFolder);

  constexpr size_t kBlock = 1 << 20;
  std::unique_ptr<os::TestFile> file = drives->createTestFile(list[0]);
  ASSERT_TRUE(file) << "no test file in " << testFolder;
  const size_t align = file->alignment();
  ASSERT_GT(align, 0u);
  ASSERT_EQ(kBlock % align, 0u);
  std::vector<char> storage(kBlock + align);
  char* block = storage.data() + (align - reinterpret_cast<uintptr_t>(storage.data()) % align) % align;
  for (size_t i = 0; i < kBlock; ++i) block[i] = char(7 * i % 256);

  EXPECT_EQ(file->write(block, kBlock), int64_t(kBlock));
  for (size_t i = 0; i < kBlock; ++i) block[i] = char(i % 13);
  EXPECT_EQ(file->write(block, kBlock), int64_t(kBlock));
  // While it is open it already has no name, so a killed program leaves nothing behind.
  EXPECT_EQ(namesIn(testFolder), before);
  EXPECT_EQ(openDeletedIn(testFolder), deletedBefore + 1);
  file->finishWriting();
  ASSERT_TRUE(file->openForReading());

  std::fill(block, block + kBlock, 0);
  ASSERT_EQ(file->read(block, kBlock), int64_t(kBlock));
  for (size_t i = 0; i < kBlock; i += 4093) ASSERT_EQ(uint8_t(block[i]), uint8_t(7 * i % 256)) << i;
  ASSERT_EQ(file->read(block, kBlock), int64_t(kBlock));
  for (size_t i = 0; i < kBlock; i += 4093) ASSERT_EQ(uint8_t(block[i]), uint8_t(i % 13)) << i;
  EXPECT_EQ(file->read(block, kBlock), 0);
  file.reset();
  EXPECT_EQ(openDeletedIn(testFolder), deletedBefore);
  EXPECT_EQ(namesIn(testFolder), before);
}

TEST(LinuxDrives, ADrivesOwnFolderMustHoldTheTestFile) {
  auto drives = os::lnx::makeDrives();
  os::DriveFacts missing;
  missing.letter = missing.root = "/nonexistent-mount-point";
  EXPECT_FALSE(drives->createTestFile(missing));
}

}  // namespace
