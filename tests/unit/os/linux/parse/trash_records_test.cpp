// The Trash's record text, and the Downloads folder named in user-dirs.dirs.
#include <gtest/gtest.h>

#include "os/linux/parse/trash_info.h"
#include "os/linux/parse/user_dirs.h"

namespace {

TEST(TrashInfo, PathsAreEncodedSoEveryKeyStaysOnOneLine) {
  // Blanks, newlines, '%' and each byte of a non-ASCII character become %XX in upper-case hex,
  // while '/' is kept.
  EXPECT_EQ(os::lnx::percentEncodePath("/home/a b/new\nline/caf\xc3\xa9%.txt"),
            "/home/a%20b/new%0Aline/caf%C3%A9%25.txt");
  const std::string text =
      os::lnx::trashInfoText("/x/a\nDeletionDate=1999", os::lnx::trashDate(2026, 1, 2, 3, 4, 5));
  EXPECT_EQ(text, "[Trash Info]\nPath=/x/a%0ADeletionDate%3D1999\nDeletionDate=2026-01-02T03:04:05\n");
  // Copy number 1 keeps the name unchanged; later copies get ".n" appended.
  EXPECT_EQ(os::lnx::trashedName("a.txt", 1), "a.txt");
  EXPECT_EQ(os::lnx::trashedName("a.txt", 3), "a.txt.3");
  // The top folder is cut off only at a component boundary, so /mnt/dx is not inside /mnt/d and
  // stays absolute; under "/" only the leading slash goes.
  EXPECT_EQ(os::lnx::pathForTrash("/mnt/d/x/y", "/mnt/d"), "x/y");
  EXPECT_EQ(os::lnx::pathForTrash("/mnt/dx/y", "/mnt/d"), "/mnt/dx/y");
  EXPECT_EQ(os::lnx::pathForTrash("/srv/y", "/"), "srv/y");
}

TEST(UserDirs, DownloadsFolder) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", "/home/u/Downloads"},
      {"# c\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/T\\\"l\"\n", "/home/u/T\"l"},
      {"XDG_DOWNLOAD_DIR=\"/data/dl/\"", "/data/dl"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/\"", ""},  // turned off
      {"XDG_DOWNLOAD_DIR=\"relative\"", ""},
      {"XDG_DOWNLOAD_DIR=$HOME/Downloads", ""},  // not quoted
      {"XDG_DOWNLOAD_DIRX=\"$HOME/x\"", ""},
      {"", ""},
  };
  // $HOME is replaced by the given home and \" is unescaped. The value must be quoted and absolute
  // after expansion, and a trailing slash is dropped. A value equal to the home itself counts as
  // turned off and gives "".
  for (const Case& c : cases)
    EXPECT_EQ(os::lnx::userDirOf(c.text, "XDG_DOWNLOAD_DIR", "/home/u"), c.want) << c.text;
}

}  // namespace
