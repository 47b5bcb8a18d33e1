// The shared file and folder reads of the Linux backend.
#include "os/linux/file_read.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "linux_test_support.h"

namespace {

namespace fs = os::lnx;

TEST(FileRead, WholeTextOrTheHeadOfALongerOne) {
  linuxtest::TempFolder tmp;
  linuxtest::writeText(tmp / "ten", "0123456789");
  std::string out;
  // readText succeeds only when the whole file fits the limit: 10 bytes fit a limit of 10 but not
  // 9.
  EXPECT_TRUE(fs::readText(tmp / "ten", out, 10));
  EXPECT_EQ(out, "0123456789");
  EXPECT_FALSE(fs::readText(tmp / "ten", out, 9)) << "longer than allowed: not the whole text";
  // readHead returns at most the given number of bytes, and a shorter file is returned whole.
  EXPECT_TRUE(fs::readHead(tmp / "ten", out, 4));
  EXPECT_EQ(out, "0123");
  EXPECT_TRUE(fs::readHead(tmp / "ten", out, 100));
  EXPECT_EQ(out, "0123456789");
  EXPECT_FALSE(fs::readHead(tmp / "missing", out, 4));
  // A /proc file says its size is 0; it is read to its end all the same.
  EXPECT_TRUE(fs::readText("/proc/self/stat", out));
  EXPECT_FALSE(out.empty());
}

TEST(FileRead, FolderListsTellAMissingFolderFromAnEmptyOne) {
  linuxtest::TempFolder tmp;
  std::vector<std::string> names{"stale"};
  // A successful listing replaces what the vector held, and "stale" is gone.
  EXPECT_TRUE(fs::listFolder(tmp.path(), names));
  EXPECT_TRUE(names.empty());
  EXPECT_FALSE(fs::listFolder(tmp / "missing", names));
  // listDir returns an empty list for both a missing and an empty folder, so only listFolder can
  // tell them apart.
  EXPECT_TRUE(fs::listDir(tmp / "missing").empty());
  linuxtest::writeText(tmp / "b", "");
  linuxtest::writeText(tmp / "a", "");
  names = fs::listDir(tmp.path());
  // Listing order is not fixed, so the names are sorted before the comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
}

TEST(FileRead, NumericNamesAndFolderWalks) {
  const std::pair<const char*, bool> names[] = {
      {"1", true},    {"4294967295", true}, {"4294967296", false}, {"", false},
      {"12a", false}, {"-1", false},        {".", false},          {"self", false},
  };
  for (auto [name, ok] : names) {
    uint32_t v = 7;
    // Only plain digits within the uint32 range pass: 4294967296 overflows, and empty names, signs
    // and letters are refused.
    EXPECT_EQ(fs::decimalName(name, v), ok) << name;
  }
  uint32_t v = 0;
  ASSERT_TRUE(fs::decimalName("4294967295", v));
  EXPECT_EQ(v, 4294967295u);

  linuxtest::TempFolder tmp;
  for (int i = 0; i < 300; ++i) linuxtest::writeText(tmp / std::to_string(i), "");
  linuxtest::writeText(tmp / "other", "");
  int dir = fs::openDir(tmp.path());
  ASSERT_GE(dir, 0);
  // A small buffer makes the walk take several reads.
  for (int pass = 0; pass < 2; ++pass) {
    // Rewinding before each pass lets the same descriptor be walked twice.
    ASSERT_EQ(::lseek(dir, 0, SEEK_SET), 0);
    std::vector<uint32_t> seen;
    int entries = 0;
    EXPECT_TRUE(fs::forEachEntry<512>(dir, [&](const char* name) {
      ++entries;
      uint32_t n;
      if (fs::decimalName(name, n)) seen.push_back(n);
    }));
    std::sort(seen.begin(), seen.end());
    ASSERT_EQ(seen.size(), 300u) << "pass " << pass;
    EXPECT_EQ(seen.front(), 0u);
    EXPECT_EQ(seen.back(), 299u);
    EXPECT_EQ(entries, 303) << "'.', '..' and \"other\" are handed over too";
  }
  ::close(dir);
  // An invalid descriptor makes the walk return false.
  EXPECT_FALSE(fs::forEachEntry(-1, [](const char*) {}));
}

TEST(FileRead, RootsAndRealPaths) {
  EXPECT_EQ(fs::withSlash("/"), "/");
  EXPECT_EQ(fs::withSlash("/tmp/x"), "/tmp/x/");
  EXPECT_EQ(fs::withSlash("/tmp/x/"), "/tmp/x/");
  // An empty path becomes "/", and a trailing slash is added only when missing.
  EXPECT_EQ(fs::withSlash(""), "/");
  linuxtest::TempFolder tmp;
  linuxtest::writeText(tmp / "target", "");
  ASSERT_EQ(::symlink("target", (tmp / "link").c_str()), 0);
  // The temp folder's own path is resolved first, since it may itself lie under a link; a missing
  // path resolves to an empty string.
  std::string real = fs::realPath(tmp.path());
  EXPECT_EQ(fs::realPath(tmp / "link"), real + "/target");
  EXPECT_EQ(fs::realPath(tmp / "missing"), "");
}

}  // namespace
