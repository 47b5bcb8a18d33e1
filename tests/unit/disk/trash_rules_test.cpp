// Which paths may go to the Recycle Bin / Trash: the written form, the system's own
// places on both systems, a folder holding one, and a parent that is a link.
#include <gtest/gtest.h>

#include "disk/trash_rules.h"
#include "fakes/fake_trash.h"

namespace {

const disk::PathRules kLinux{'/', false};
const disk::PathRules kWindows{'\\', true};

os::ProtectedPlaces linuxPlaces() {
  os::ProtectedPlaces p;
  p.trees = {"/usr", "/etc", "/var", "/lib64"};
  p.selves = {"/", "/home/ann", "/home/ann/.config", "/home/ann/.local", "/mnt/data", "/swapfile"};
  return p;
}

os::ProtectedPlaces windowsPlaces() {
  os::ProtectedPlaces p;
  p.shortest = 3;
  p.trees = {"C:\\Windows", "C:\\Program Files", "C:\\ProgramData", "c:\\recovery", "c:\\boot"};
  p.fileNames = {"pagefile.sys", "hiberfil.sys", "swapfile.sys", "dumpstack.log.tmp"};
  p.selves = {"C:\\Users\\ann", "C:\\Users\\ann\\AppData"};
  return p;
}

TEST(CleanPath, WrittenFormsAreCleanedOrRefused) {
  struct Case {
    const char* in;
    const char* out;  // null: refused
  } cases[] = {
      {"/home/ann/a", "/home/ann/a"},
      {"/home//ann/./a/", "/home/ann/a"},
      {"/", "/"},
      {"home/ann", nullptr},
      {"", nullptr},
      {"/home/ann/../root", nullptr},
      {"/home/ann/..", nullptr},
      {"/home/ann/new\nline", nullptr},
      {"/home/ann/tab\there", nullptr},
      {"/home/ann/\xff\xfe", nullptr},
      {"/home/ann/\xc3(", nullptr},
      {"/home/ann/\xed\xa0\x80", nullptr},  // a UTF-16 surrogate written as UTF-8
      {"/home/ann/caf\xc3\xa9", "/home/ann/caf\xc3\xa9"},
      {"/home/ann/...", "/home/ann/..."},
  };
  for (const Case& c : cases) {
    auto got = disk::cleanPath(c.in, kLinux);
    if (!c.out) EXPECT_FALSE(got.has_value()) << c.in;
    else EXPECT_EQ(got.value_or("(refused)"), c.out) << c.in;
  }
  EXPECT_FALSE(disk::cleanPath(std::string("/home/ann/a\0b", 13), kLinux));
  EXPECT_FALSE(disk::cleanPath("/" + std::string(4095, 'a'), kLinux));
  EXPECT_TRUE(disk::cleanPath("/" + std::string(4094, 'a'), kLinux));
  EXPECT_EQ(disk::cleanPath("c:/Users//ann/./x\\", kWindows).value_or(""), "c:\\Users\\ann\\x");
  EXPECT_FALSE(disk::cleanPath("\\\\server\\share\\x", kWindows));
  EXPECT_FALSE(disk::cleanPath("Users\\ann", kWindows));
}

TEST(CanTrash, LinuxPlaces) {
  fakes::FakeTrash sys;
  sys.links["/home/ann/sys"] = "/usr/lib";  // a link into a protected folder
  sys.missingParents.insert("/home/ann/gone");
  struct Case {
    const char* path;
    bool ok;
  } cases[] = {
      {"/home/ann/Videos", true},
      {"/home/ann/.config/app", true},       // inside: may go
      {"/home/ann/.local/share/big", true},
      {"/mnt/data/old", true},
      {"/", false},
      {"/usr", false},
      {"/usr/bin/ls", false},
      {"/etc/passwd", false},
      {"/lib64/x", false},
      {"/home/ann", false},                  // the home folder itself
      {"/home/ann/.config", false},
      {"/home/ann/.local", false},
      {"/home", false},                      // holds the home folder
      {"/mnt", false},                       // holds a drive's mount point
      {"/mnt/data", false},                  // the mount point itself
      {"/swapfile", false},
      {"/usrlocal", true},                   // only a prefix of /usr
      {"/home/ann/sys/libc.so", false},      // through a link into /usr
      {"/home/ann/gone/x", false},           // nothing there
      {"/home/ann/a/../../../etc", false},
      {"relative/path", false},
      {"/home/ann/Videos/line\nbreak", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(disk::canTrash(c.path, linuxPlaces(), kLinux,
                             [&](const std::string& p) { return sys.resolveParent(p); }),
              c.ok)
        << c.path;
  }
}

TEST(CanTrash, WindowsPlaces) {
  fakes::FakeTrash sys;
  struct Case {
    const char* path;
    bool ok;
  } cases[] = {
      {"C:\\Windows\\Temp", false},
      {"c:\\windows", false},
      {"C:\\Program Files\\App", false},
      {"C:\\Program Files (x86)\\App", true},  // not named by an unset variable
      {"D:\\pagefile.sys", false},
      {"D:\\Stuff\\HIBERFIL.SYS", false},
      {"D:\\", false},
      {"C:\\Users\\ann", false},
      {"c:\\users\\ANN\\appdata", false},
      {"C:\\Users\\ann\\AppData\\Local\\Temp\\x", true},
      {"C:\\Users", false},                    // holds the home folder
      {"C:\\Users\\ann\\Videos\\big.mkv", true},
      {"C:\\Recovery\\x", false},
      {"C:\\Boot", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(disk::canTrash(c.path, windowsPlaces(), kWindows,
                             [&](const std::string& p) { return sys.resolveParent(p); }),
              c.ok)
        << c.path;
  }
}

}  // namespace
