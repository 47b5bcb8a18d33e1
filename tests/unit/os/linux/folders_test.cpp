// Folder listings on a real file system: allocated sizes, hard links once, links and
// special files left out (never opened), folders beyond PATH_MAX, and denied folders.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "disk/disk_scanner.h"
#include "os/linux/factory.h"
#include "os/linux/parse/dirents.h"
#include "unit/os/linux/linux_test_support.h"
#include "util/clock.h"

namespace {

using linuxtest::TempFolder;
using linuxtest::writeText;

std::map<std::string, int64_t> filesOf(const os::FolderEntries& e) {
  std::map<std::string, int64_t> m;
  for (const auto& f : e.files) m[std::string(e.nameOf(f))] = f.size;
  return m;
}

std::vector<std::string> foldersOf(const os::FolderEntries& e) {
  std::vector<std::string> v;
  for (const auto& s : e.folders) v.emplace_back(e.nameOf(s));
  std::sort(v.begin(), v.end());
  return v;
}

int64_t allocated(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return int64_t(st.st_blocks) * 512;
}

TEST(LinuxFolders, ListsAllocatedSizesAndLeavesOutLinksAndSpecialFiles) {
  TempFolder t;
  writeText(t / "plain", std::string(10000, 'x'));
  {
    // 1 GiB long, almost nothing allocated: it would free almost nothing.
    int fd = ::open((t / "sparse").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 1 << 30), 0);
    ASSERT_EQ(::pwrite(fd, "z", 1, 4096), 1);
    ::close(fd);
  }
  ASSERT_EQ(::link((t / "plain").c_str(), (t / "hardlink").c_str()), 0);
  ASSERT_EQ(::symlink("plain", (t / "filelink").c_str()), 0);
  ASSERT_EQ(::mkdir((t / "sub").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("sub", (t / "folderlink").c_str()), 0);
  ASSERT_EQ(::symlink("/etc", (t / "outside").c_str()), 0);
  // A pipe nobody writes to: opening it for reading would never return.
  ASSERT_EQ(::mkfifo((t / "pipe").c_str(), 0600), 0);

  auto folders = os::lnx::makeFolders();
  auto dir = folders->openWalk(t.path());
  ASSERT_NE(dir, nullptr);
  os::FolderEntries e;
  ASSERT_TRUE(dir->list(e));
  auto files = filesOf(e);
  // plain and hardlink are one file: whichever came first in the listing is counted.
  ASSERT_EQ(files.size(), 2u) << "files: " << testing::PrintToString(files);
  EXPECT_EQ(files.count("plain") + files.count("hardlink"), 1u);
  EXPECT_EQ(files.count("sparse"), 1u);
  EXPECT_EQ(files["sparse"], allocated(t / "sparse"));
  EXPECT_LT(files["sparse"], 1 << 20);
  const int64_t plainSize = files.count("plain") ? files["plain"] : files["hardlink"];
  EXPECT_EQ(plainSize, allocated(t / "plain"));
  EXPECT_GE(plainSize, 10000);
  EXPECT_EQ(foldersOf(e), std::vector<std::string>{"sub"});

  std::unique_ptr<os::OpenFolder> child;
  EXPECT_EQ(dir->openChild("sub", child), os::ChildOpen::opened);
  ASSERT_NE(child, nullptr);
  // Replaced by a link since the listing: not followed.
  EXPECT_EQ(dir->openChild("folderlink", child), os::ChildOpen::leftOut);
  EXPECT_EQ(dir->openChild("gone", child), os::ChildOpen::leftOut);
  EXPECT_TRUE(folders->exists(t / "filelink"));
  EXPECT_FALSE(folders->exists(t / "gone"));
  EXPECT_FALSE(folders->exists(std::string("a\0b", 3)));
}

// Makes a chain of depth folders named d below base, through descriptors (the full
// path is longer than the system takes in one call).
void makeChain(const std::string& base, int depth) {
  int fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  for (int i = 0; i < depth; ++i) {
    ASSERT_EQ(::mkdirat(fd, "d", 0755), 0);
    int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
    ::close(fd);
    ASSERT_GE(next, 0);
    fd = next;
  }
  int file = ::openat(fd, "bottom", O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(file, 0);
  ASSERT_EQ(::write(file, "0123456789", 10), 10);
  ::close(file);
  ::close(fd);
}

// Takes the chain apart from the bottom, going up through "..", so that every call uses
// a short path.
void removeChain(const std::string& base, int depth) {
  int fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY);
  for (int i = 0; i < depth && fd >= 0; ++i) {
    int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    ::close(fd);
    fd = next;
  }
  if (fd < 0) return;
  ::unlinkat(fd, "bottom", 0);
  for (int i = 0; i < depth; ++i) {
    int up = ::openat(fd, "..", O_RDONLY | O_DIRECTORY);
    ::close(fd);
    if (up < 0) return;
    fd = up;
    ::unlinkat(fd, "d", AT_REMOVEDIR);
  }
  ::close(fd);
}

TEST(LinuxFolders, AScanGoesDownAChainFarBeyondPathMax) {
  TempFolder t;
  const int depth = 5000;  // a path of 10,000 bytes
  makeChain(t.path(), depth);
  auto folders = os::lnx::makeFolders();
  {
    disk::DiskScanner scanner(*folders, util::systemClock());
    scanner.start(t.path());
    ASSERT_TRUE(scanner.waitIdle(std::chrono::minutes(5)));
    auto s = scanner.state();
    EXPECT_EQ(s.Files, 1);
    EXPECT_EQ(s.Denied, 0);
    ASSERT_TRUE(s.HasMap);
    EXPECT_GT(s.Bytes, 0);
    EXPECT_GT(s.Current.size(), 1000u);
    auto root = scanner.subtree("");
    ASSERT_TRUE(root.has_value());
    EXPECT_EQ(root->Files, 1);
    EXPECT_EQ(root->Size, s.Bytes);
  }
  removeChain(t.path(), depth);
}

TEST(LinuxFolders, AFolderWithoutRightsIsDeniedToAPlainUser) {
  TempFolder t;
  ASSERT_EQ(::chmod(t.path().c_str(), 0755), 0);
  writeText(t / "open/a", "aaaa");
  writeText(t / "closed/b", "bbbb");
  ASSERT_EQ(::chmod((t / "open").c_str(), 0755), 0);
  ASSERT_EQ(::chmod((t / "open/a").c_str(), 0644), 0);
  ASSERT_EQ(::chmod((t / "closed").c_str(), 0), 0);
  auto scanAs = [&](bool plainUser) {
    // In a child, so that dropping root's rights ends with it.
    pid_t pid = ::fork();
    if (pid == 0) {
      if (plainUser && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(100);
      auto folders = os::lnx::makeFolders();
      disk::DiskScanner scanner(*folders, util::systemClock());
      scanner.start(t.path());
      if (!scanner.waitIdle(std::chrono::minutes(2))) ::_exit(101);
      auto s = scanner.state();
      ::_exit(int(s.Denied * 10 + s.Files));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  if (::geteuid() == 0) {
    EXPECT_EQ(scanAs(false), 2) << "root lists both folders";
    EXPECT_EQ(scanAs(true), 11) << "a plain user: the closed folder is denied";
  } else {
    EXPECT_EQ(scanAs(false), 11);
  }
}

TEST(Dirents, RecordsAreTakenInOrderWithoutDotsAndACutRecordEndsTheBuffer) {
  std::string buf;
  auto add = [&](const std::string& name, uint8_t type, size_t pad = 0) {
    const size_t len = (19 + name.size() + 1 + 7 + pad) / 8 * 8;
    std::string rec(len, '\0');
    const uint16_t reclen = uint16_t(len);
    std::memcpy(rec.data() + 16, &reclen, 2);
    rec[18] = char(type);
    std::memcpy(rec.data() + 19, name.data(), name.size());
    buf += rec;
  };
  add(".", 4);
  add("..", 4);
  add("file.txt", 8);
  add("sub", 4, 16);
  add("link", 10);
  buf += std::string(10, '\x7f');  // a cut record
  const char* p = buf.data();
  size_t n = buf.size();
  os::lnx::Dirent d;
  std::vector<std::pair<std::string, os::lnx::DirentType>> got;
  while (os::lnx::nextDirent(p, n, d)) got.emplace_back(std::string(d.name), d.type);
  using T = os::lnx::DirentType;
  EXPECT_EQ(got, (std::vector<std::pair<std::string, T>>{
                     {"file.txt", T::file}, {"sub", T::folder}, {"link", T::link}}));
  EXPECT_EQ(n, 0u);
}

}  // namespace
