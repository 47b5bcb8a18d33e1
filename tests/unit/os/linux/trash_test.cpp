// The freedesktop Trash and the temporary-files clean on real folders: records and names
// in the home trash, links never followed, figures and emptying, and what the clean
// leaves alone.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "os/linux/parse/mountinfo.h"
#include "os/linux/parse/trash_info.h"
#include "os/linux/trash.h"
#include "unit/os/linux/linux_test_support.h"

namespace {

using linuxtest::exists;
using linuxtest::readText;
using linuxtest::writeText;

// HOME and XDG_DATA_HOME inside a temporary folder for the test's length.
struct TrashHome : ::testing::Test {
  // Stands in for the home folder: every file the trash writes lands under it.
  linuxtest::TempFolder dir;
  // Saved before the constructor changes them. An unset variable is saved as "" and comes back
  // unset.
  std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  std::string oldData = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
  // Only the home trash: the machine's own trashes of its drives are never touched.
  std::unique_ptr<os::Trash> trash =
      os::lnx::makeTrash([] { return std::vector<os::lnx::MountEntry>{}; });
  // The home trash under XDG_DATA_HOME, holding files/ and info/.
  std::string bin = dir / "home/.local/share/Trash";

  // The variables are set after `trash` has been made, so the tests rely on the trash reading them
  // when called.
  TrashHome() {
    std::filesystem::create_directories(dir / "home");
    ::setenv("HOME", (dir / "home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir / "home/.local/share").c_str(), 1);
  }
  ~TrashHome() override {
    restore("HOME", oldHome);
    restore("XDG_DATA_HOME", oldData);
  }
  // An empty saved value means unset, so a variable set to "" before the test comes back unset.
  static void restore(const char* name, const std::string& v) {
    if (v.empty()) ::unsetenv(name);
    else ::setenv(name, v.c_str(), 1);
  }
};

// A name holding a newline and UTF-8 keeps its bytes under files/. A second "folder" from another
// place becomes "folder.2". Three top-level items are counted.
TEST_F(TrashHome, ItemsGoToTheHomeTrashWithOneLineRecordsAndFreshNames) {
  const std::string odd = dir / "work/new\nline caf\xc3\xa9";
  writeText(odd, "12345");
  writeText(dir / "work/folder/inner", "x");
  writeText(dir / "other/folder/inner", "y");
  ASSERT_TRUE(trash->moveToTrash({odd, dir / "work/folder"}));
  ASSERT_TRUE(trash->moveToTrash({dir / "other/folder"}));

  EXPECT_FALSE(exists(odd));
  EXPECT_EQ(readText(bin + "/files/new\nline caf\xc3\xa9"), "12345");
  EXPECT_EQ(readText(bin + "/files/folder/inner"), "x");
  EXPECT_EQ(readText(bin + "/files/folder.2/inner"), "y");
  const std::string info = readText(bin + "/info/new\nline caf\xc3\xa9.trashinfo");
  // Everything before DeletionDate must be exactly the header and the percent-encoded Path line.
  EXPECT_EQ(info.substr(0, info.find("DeletionDate=")),
            "[Trash Info]\nPath=" + os::lnx::percentEncodePath(odd) + "\n");
  // Exactly three newlines: the header, Path and DeletionDate lines. The newline in the name never
  // appears raw in the record.
  EXPECT_EQ(std::count(info.begin(), info.end(), '\n'), 3);
  // This path needs no encoding, so its Path line shows it as written.
  EXPECT_NE(readText(bin + "/info/folder.2.trashinfo").find("Path=" + dir / "other/folder\n"),
            std::string::npos);

  const os::TrashFigures f = trash->figures();
  EXPECT_EQ(f.items, 3);
  // Sizes count allocated blocks of files and folders alike, so the three items take at least
  // three 4096-byte blocks.
  EXPECT_GE(f.bytes, 3 * 4096);  // allocated bytes, folders included
}

// The missing path makes the call return false, yet "a" still moves and no record is left for the
// missing one.
TEST_F(TrashHome, AMissingItemFailsAndOthersInTheListStillMove) {
  writeText(dir / "a", "a");
  EXPECT_FALSE(trash->moveToTrash({dir / "missing", dir / "a"}));
  EXPECT_FALSE(exists(dir / "a"));
  EXPECT_FALSE(exists(bin + "/info/missing.trashinfo"));
  EXPECT_EQ(trash->figures().items, 1);
}

// When the trash folder is itself a symlink, nothing moves, the call fails and the link's target
// stays empty.
TEST_F(TrashHome, ATrashThatIsALinkIsNeverUsed) {
  std::filesystem::create_directories(dir / "home/.local/share");
  std::filesystem::create_directories(dir / "elsewhere");
  std::filesystem::create_directory_symlink(dir / "elsewhere", bin);
  writeText(dir / "a", "a");
  EXPECT_FALSE(trash->moveToTrash({dir / "a"}));
  EXPECT_TRUE(exists(dir / "a"));
  EXPECT_TRUE(std::filesystem::is_empty(dir / "elsewhere"));
}

// Links inside a trashed folder, a link to a folder and a trashed link are removed as links. The
// files they point at stay, and the trash holds two top-level items.
TEST_F(TrashHome, EmptyingRemovesLinksNotWhatTheyPointAt) {
  writeText(dir / "keep/precious", "p");
  writeText(dir / "work/folder/deep/file", "x");
  std::filesystem::create_symlink(dir / "keep/precious", dir / "work/folder/deep/link");
  std::filesystem::create_directory_symlink(dir / "keep", dir / "work/folder/dirlink");
  std::filesystem::create_symlink(dir / "keep", dir / "work/toplink");
  ASSERT_TRUE(trash->moveToTrash({dir / "work/folder", dir / "work/toplink"}));
  EXPECT_EQ(trash->figures().items, 2);

  ASSERT_TRUE(trash->empty());
  EXPECT_EQ(readText(dir / "keep/precious"), "p");
  EXPECT_TRUE(std::filesystem::is_empty(bin + "/files"));
  EXPECT_TRUE(std::filesystem::is_empty(bin + "/info"));
  EXPECT_EQ(trash->figures().items, 0);
}

// selves are places protected themselves, and trees protect everything beneath them. resolveParent
// follows a symlink in the path ("link" to "real") and gives nothing when the parent folder is
// missing.
TEST_F(TrashHome, ProtectedPlacesNameTheHomeItsSettingsAndTheMounts) {
  const os::ProtectedPlaces p = trash->protectedPlaces();
  auto has = [](const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
  };
  EXPECT_TRUE(has(p.selves, "/"));
  EXPECT_TRUE(has(p.selves, dir / "home"));
  EXPECT_TRUE(has(p.selves, dir / "home/.config"));
  EXPECT_TRUE(has(p.selves, "/proc"));  // a mount point
  EXPECT_TRUE(has(p.trees, "/usr"));
  EXPECT_TRUE(has(p.trees, "/etc"));
  std::filesystem::create_directories(dir / "real/sub");
  std::filesystem::create_directory_symlink(dir / "real", dir / "link");
  EXPECT_EQ(trash->resolveParent(dir / "link/sub").value_or(""), dir / "real/sub");
  EXPECT_FALSE(trash->resolveParent(dir / "nothing/x"));
}

// Sets access and modification times to `seconds` ago. AT_SYMLINK_NOFOLLOW would age a link itself
// rather than its target.
void age(const std::string& path, int64_t seconds) {
  const timespec t[2] = {{::time(nullptr) - seconds, 0}, {::time(nullptr) - seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), t, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// The cutoff is 24 hours, so 25- and 48-hour files go and 23- and 1-hour files stay. An old file
// held open is counted but kept. Old files under systemd-private-* and .X11-unix are neither
// counted nor removed. Folders left empty, and the already empty ones, are removed, while keepdir
// keeps its young file. The old file outside, reached only through a link, stays.
TEST(TempClean, RemovesOldOwnedUnusedFilesAndEmptiedFoldersOnly) {
  linuxtest::TempFolder dir;
  auto files = os::lnx::makeCleanupFiles();
  const int64_t now = ::time(nullptr), hour = 3600;
  struct Item {
    std::string name;
    int64_t ageHours;
    bool removed;
  } items[] = {
      {"old", 25, true},
      {"young", 23, false},
      {"a/b/c/old", 48, true},
      {"held", 48, false},
      {"systemd-private-x/old", 48, false},
      {".X11-unix/old", 48, false},
      {"keepdir/young", 1, false},
  };
  for (const Item& i : items) {
    writeText(dir / i.name, "data");
    age(dir / i.name, i.ageHours * hour);
  }
  const std::string outside = dir.path() + "-outside";
  writeText(outside, "o");
  age(outside, 48 * hour);
  std::filesystem::create_symlink(outside, dir / "link");
  std::filesystem::create_directories(dir / "empty/inner");
  // Held open through both the sizing and the clean, and closed only after removeOlderThan.
  const int held = ::open((dir / "held").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);

  const os::FileTally before = files->sizeOlderThan(dir.path(), now - 24 * hour);
  EXPECT_EQ(before.files, 3);  // old, a/b/c/old, held
  const os::FileTally removed = files->removeOlderThan(dir.path(), now - 24 * hour);
  ::close(held);
  // Held is counted before but not removed, so two of the three go. Each small file takes one
  // 4096-byte block here.
  EXPECT_EQ(removed.files, 2);
  EXPECT_EQ(removed.bytes, 2 * 4096);
  for (const Item& i : items) EXPECT_EQ(exists(dir / i.name), !i.removed) << i.name;
  EXPECT_FALSE(exists(dir / "a"));  // emptied by the clean
  EXPECT_FALSE(exists(dir / "empty"));
  EXPECT_TRUE(exists(dir / "link"));
  EXPECT_TRUE(exists(outside));
  std::filesystem::remove(outside);
}

// The file given to uid 65534 is as old as "mine", yet both calls skip it. chown to another user
// needs root, hence the skip otherwise.
TEST(TempClean, FilesOfAnotherUserAreNeitherCountedNorRemoved) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  linuxtest::TempFolder dir;
  auto files = os::lnx::makeCleanupFiles();
  writeText(dir / "theirs", "t");
  ASSERT_EQ(::chown((dir / "theirs").c_str(), 65534, 65534), 0);
  age(dir / "theirs", 48 * 3600);
  writeText(dir / "mine", "m");
  age(dir / "mine", 48 * 3600);
  EXPECT_EQ(files->sizeOlderThan(dir.path(), ::time(nullptr) - 24 * 3600).files, 1);
  EXPECT_EQ(files->removeOlderThan(dir.path(), ::time(nullptr) - 24 * 3600).files, 1);
  EXPECT_TRUE(exists(dir / "theirs"));
}

// With no user-dirs.dirs the answer is $HOME/Downloads. An XDG_DOWNLOAD_DIR line has $HOME
// expanded. filesIn lists only regular files directly in the folder: no subfolder contents and no
// symlinks.
TEST(Downloads, ComesFromUserDirsElseTheHomeFolder) {
  linuxtest::TempFolder dir;
  const char* oldHome = std::getenv("HOME");
  const std::string keepHome = oldHome ? oldHome : "";
  const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
  const std::string keepConfig = oldConfig ? oldConfig : "";
  ::setenv("HOME", dir.path().c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (dir / "cfg").c_str(), 1);
  auto files = os::lnx::makeCleanupFiles();
  EXPECT_EQ(files->downloadsFolder(), dir / "Downloads");
  writeText(dir / "cfg/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n");
  // The same object answers differently once the file exists, so the config is read at each call.
  EXPECT_EQ(files->downloadsFolder(), dir / "Fetched");
  writeText(dir / "Fetched/a.iso", "iso");
  writeText(dir / "Fetched/sub/b.iso", "iso");
  std::filesystem::create_symlink(dir / "Fetched/a.iso", dir / "Fetched/c.iso");
  const std::vector<os::PlainFile> listed = files->filesIn(dir / "Fetched");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].name, "a.iso");
  if (oldHome) ::setenv("HOME", keepHome.c_str(), 1);
  if (oldConfig) ::setenv("XDG_CONFIG_HOME", keepConfig.c_str(), 1);
  else ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
