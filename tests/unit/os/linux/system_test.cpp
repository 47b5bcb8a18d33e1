/*
 * Tests the Linux drive and process queries. driveTypeOf's classification is tested alone.
 * LinuxSystem is built over a temporary root holding proc/self/mountinfo, sys/dev/block links,
 * sys/block removable flags and dev/disk/by-label links. The cases show that driveType and
 * volumeLabel need an exact mount point and reach the device's disk and label through these files.
 * The udev name decoder and exe link parser are checked on their own, and a few live checks read
 * the running machine's own /proc.
 */
#include "os/linux/system.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "linux_test_support.h"
#include "os/linux/parse/drive_type.h"
#include "os/linux/parse/proc_link.h"
#include "os/linux/parse/udev_name.h"

namespace {

using namespace os;
using os::lnx::LinuxSystem;
using os::lnx::MountEntry;

// Every case mounts at "/m"; only the file system type and source change.
MountEntry mount(const char* fsType, const char* source) {
  MountEntry m;
  m.mountPoint = "/m";
  m.fsType = fsType;
  m.source = source;
  return m;
}

// The file system type decides first. nfs4, cifs, fuse.sshfs and fuse with a URL source are
// remote, tmpfs and ramfs RAM, iso9660 and udf optical even on a fixed loop device, proc and sysfs
// unknown. Otherwise the disk decides: "auto" on sr1 is optical, a removable sdb is removable,
// zram1 is a RAM disk under ext4, and sources with no disk name (mapper, overlay) are fixed.
TEST(DriveTypeOf, ClassifiesByFileSystemThenByDisk) {
  struct Case {
    const char* fs;
    const char* source;
    const char* disk;
    bool removable;
    int type;
  };
  const Case cases[] = {
      {"nfs4", "server:/export", "", false, DriveRemote},
      {"cifs", "//server/share", "", false, DriveRemote},
      {"fuse.sshfs", "me@host:/", "", false, DriveRemote},
      {"fuse", "https://dav.example/remote.php", "", false, DriveRemote},
      {"fuse.portal", "portal", "", false, DriveUnknown},
      {"tmpfs", "tmpfs", "", false, DriveRamDisk},
      {"ramfs", "none", "", false, DriveRamDisk},
      {"iso9660", "/dev/loop3", "loop3", false, DriveOptical},
      {"udf", "/dev/sr0", "sr0", true, DriveOptical},
      {"auto", "/dev/sr1", "sr1", true, DriveOptical},
      {"vfat", "/dev/sdb1", "sdb", true, DriveRemovable},
      {"ext4", "/dev/sda2", "sda", false, DriveFixed},
      {"ext4", "/dev/zram1", "zram1", false, DriveRamDisk},
      {"btrfs", "/dev/mapper/root", "", false, DriveFixed},
      {"overlay", "overlay", "", false, DriveFixed},
      {"proc", "proc", "", false, DriveUnknown},
      {"sysfs", "sysfs", "", false, DriveUnknown},
  };
  for (const auto& c : cases)
    EXPECT_EQ(os::lnx::driveTypeOf(mount(c.fs, c.source), c.disk, c.removable), c.type)
        << c.fs << " " << c.source << " " << c.disk;
}

// A small /proc, /sys and /dev with a fixed disk, a USB stick with a label holding a
// blank, an encrypted btrfs home, an optical disc, a network share and a RAM folder.
class FakeSystemTree : public ::testing::Test {
 protected:
  // Root of the fake tree; every path written below is relative to it.
  linuxtest::TempFolder tmp;

  // Makes the link's parent folders first. The target is stored as given, so a relative target
  // resolves against the link's own folder.
  void link(const std::string& target, const std::string& at) {
    std::filesystem::create_directories(std::filesystem::path(tmp / at).parent_path());
    std::filesystem::create_symlink(target, tmp / at);
  }

  // In each mountinfo line the major:minor field ties the mount to sys/dev/block/<major:minor>.
  // After " - " come the type and source. "MY\040STICK" is the kernel's octal escape for a space.
  void SetUp() override {
    linuxtest::writeText(
        tmp / "proc/self/mountinfo",
        "20 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "21 20 0:5 / /proc rw - proc proc rw\n"
        "22 20 8:17 / /media/me/MY\\040STICK rw,nosuid shared:9 - vfat /dev/sdb1 rw\n"
        "23 20 0:33 / /home rw - btrfs /dev/mapper/crypthome rw\n"
        "24 20 11:0 / /mnt/cd ro - iso9660 /dev/sr0 ro\n"
        "25 20 0:50 / /mnt/share rw - nfs4 server:/export rw\n"
        "26 20 0:51 / /run/user/1000 rw - tmpfs tmpfs rw\n");
    // Each block link leads into sys/devices, ending in the disk and partition names. The
    // partition files under sys/block/<disk>/ and its removable flag then tell a partition's disk
    // and whether it is removable.
    link("../../devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda/sda1",
         "sys/dev/block/8:1");
    link("../../devices/pci0000:00/usb1/1-1/host6/block/sdb/sdb1", "sys/dev/block/8:17");
    link("../../devices/pci0000:00/ata2/block/sr0", "sys/dev/block/11:0");
    linuxtest::writeText(tmp / "sys/block/sda/removable", "0\n");
    linuxtest::writeText(tmp / "sys/block/sda/sda1/partition", "1\n");
    linuxtest::writeText(tmp / "sys/block/sdb/removable", "1\n");
    linuxtest::writeText(tmp / "sys/block/sdb/sdb1/partition", "1\n");
    linuxtest::writeText(tmp / "sys/block/sr0/removable", "1\n");
    linuxtest::writeText(tmp / "sys/block/dm-0/removable", "0\n");
    // The home's source /dev/mapper/crypthome and by-label/home both lead to dm-0, which is how
    // that mount's label can be matched. "MY\x20STICK" is udev's escaped form of a label with a
    // space.
    link("../dm-0", "dev/mapper/crypthome");
    link("../../sdb1", "dev/disk/by-label/MY\\x20STICK");
    link("../../sda1", "dev/disk/by-label/system");
    link("../../dm-0", "dev/disk/by-label/home");
  }
};

// A mount point matches with or without a trailing slash. A path inside a mount, a parent of one
// or a foreign path gives DriveNoRoot, and the empty string gives DriveUnknown.
TEST_F(FakeSystemTree, DriveTypeOfEachMountPoint) {
  LinuxSystem sys(tmp.path());
  struct Case {
    const char* root;
    int type;
  };
  const Case cases[] = {
      {"", DriveUnknown},
      {"/", DriveFixed},
      {"/media/me/MY STICK", DriveRemovable},
      {"/media/me/MY STICK/", DriveRemovable},
      {"/home", DriveFixed},
      {"/mnt/cd", DriveOptical},
      {"/mnt/share", DriveRemote},
      {"/run/user/1000", DriveRamDisk},
      {"/proc", DriveUnknown},
      {"/media", DriveNoRoot},
      {"/media/me/MY STICK/photos", DriveNoRoot},
      {"C:\\", DriveNoRoot},
  };
  for (const auto& c : cases) EXPECT_EQ(sys.driveType(c.root), c.type) << c.root;
}

// Labels come from dev/disk/by-label names with udev escapes decoded. A device without a label, a
// network mount, a non-mount and "" all give the empty string.
TEST_F(FakeSystemTree, VolumeLabelOfTheMountsDevice) {
  LinuxSystem sys(tmp.path());
  EXPECT_EQ(sys.volumeLabel("/media/me/MY STICK"), "MY STICK");
  EXPECT_EQ(sys.volumeLabel("/"), "system");
  EXPECT_EQ(sys.volumeLabel("/home"), "home") << "found through the mapper link";
  EXPECT_EQ(sys.volumeLabel("/mnt/cd"), "") << "a device without a label";
  EXPECT_EQ(sys.volumeLabel("/mnt/share"), "");
  EXPECT_EQ(sys.volumeLabel("/media"), "");
  EXPECT_EQ(sys.volumeLabel(""), "");
}

// An empty root has no mountinfo, so even "/" is unknown rather than DriveNoRoot.
TEST(LinuxSystemWithoutProc, DrivesAreUnknown) {
  linuxtest::TempFolder tmp;
  LinuxSystem sys(tmp.path());
  EXPECT_EQ(sys.driveType("/"), DriveUnknown);
  EXPECT_EQ(sys.volumeLabel("/"), "");
}

// \x with two hex digits, in either case, becomes that byte. Incomplete or non-hex escapes stay as
// written, and escaped UTF-8 bytes are rebuilt one by one.
TEST(UdevName, DecodesHexEscapes) {
  EXPECT_EQ(os::lnx::decodeUdevName("MY\\x20STICK"), "MY STICK");
  EXPECT_EQ(os::lnx::decodeUdevName("a\\x2fb\\x5C"), "a/b\\");
  EXPECT_EQ(os::lnx::decodeUdevName("\\xzz\\x2"), "\\xzz\\x2");
  EXPECT_EQ(os::lnx::decodeUdevName("Caf\\xc3\\xa9"), "Caf\xc3\xa9");
}

// Only a trailing " (deleted)" is dropped; the same text inside the path stays.
TEST(ExeLink, DropsTheDeletedMark) {
  EXPECT_EQ(os::lnx::exeLinkPath("/opt/q/quorvane (deleted)"), "/opt/q/quorvane");
  EXPECT_EQ(os::lnx::exeLinkPath("/opt/q (deleted)/quorvane"), "/opt/q (deleted)/quorvane");
  EXPECT_EQ(os::lnx::exeLinkPath("/usr/bin/x"), "/usr/bin/x");
}

// Reads the real /proc; the exe path must equal the canonical form of /proc/self/exe.
TEST(LinuxSystemLive, OwnProcessFacts) {
  LinuxSystem sys;
  std::string exe = sys.exePath();
  EXPECT_EQ(exe, std::filesystem::canonical("/proc/self/exe").string());
  EXPECT_TRUE(exe.ends_with("/unit_tests")) << exe;
  EXPECT_EQ(sys.ownPid(), uint32_t(::getpid()));
}

// The root drive depends on the machine, so either fixed or removable passes.
TEST(LinuxSystemLive, MountsOfThisMachine) {
  LinuxSystem sys;
  int root = sys.driveType("/");
  EXPECT_TRUE(root == DriveFixed || root == DriveRemovable) << root;
  EXPECT_EQ(sys.driveType("/proc"), DriveUnknown);
  EXPECT_EQ(sys.driveType("/definitely/not/a/mount"), DriveNoRoot);
}

}  // namespace
