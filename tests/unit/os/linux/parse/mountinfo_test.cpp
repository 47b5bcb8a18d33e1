/*
 * Checks parseMountInfo, which turns mountinfo text into one entry per valid line,
 * decodeMountField, which undoes octal escapes, findMountAt, which finds the mount visible at a
 * path, and driveMounts, which picks mounts that stand for drives. Each line splits at the lone -
 * field: ids, device numbers, root, mount point, options and optional fields come before it, file
 * system type, source and super options after.
 */
#include "os/linux/parse/mountinfo.h"

#include <gtest/gtest.h>

#include "os/linux/parse/drive_mounts.h"

namespace {

using os::lnx::findMountAt;
using os::lnx::parseMountInfo;

// Escapes are undone in the mount point and the source: \040 becomes a space, \011 a tab and \134
// a backslash; a line with no super options gives an empty string rather than being refused.
TEST(MountInfo, ParsesTheFieldsOfEachKindOfLine) {
  const char* text =
      "27 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw,discard\n"
      "40 27 8:17 / /media/me/MY\\040STICK rw,nosuid - vfat /dev/sdb1 rw,uid=1000\n"
      "41 27 8:2 /srv/data /mnt/bind\\011tab rw shared:5 master:3 propagate_from:2 - ext4 "
      "/dev/sda2 rw\n"
      "42 27 0:50 / /mnt/nfs rw - nfs4 server:/export\\134x rw,vers=4.2\n"
      "43 27 0:51 / /mnt/nosuper rw - tmpfs tmpfs\n";
  auto m = parseMountInfo(text);
  ASSERT_EQ(m.size(), 5u);

  EXPECT_EQ(m[0].id, 27);
  EXPECT_EQ(m[0].parentId, 1);
  EXPECT_EQ(m[0].major, 254u);
  EXPECT_EQ(m[0].minor, 0u);
  EXPECT_EQ(m[0].root, "/");
  EXPECT_EQ(m[0].mountPoint, "/");
  EXPECT_EQ(m[0].options, "rw,relatime");
  EXPECT_EQ(m[0].optionalFields, std::vector<std::string>{"shared:1"});
  EXPECT_EQ(m[0].fsType, "ext4");
  EXPECT_EQ(m[0].source, "/dev/vda");
  EXPECT_EQ(m[0].superOptions, "rw,discard");

  EXPECT_EQ(m[1].mountPoint, "/media/me/MY STICK");
  EXPECT_TRUE(m[1].optionalFields.empty());
  EXPECT_EQ(m[1].source, "/dev/sdb1");

  EXPECT_EQ(m[2].root, "/srv/data") << "a bind mount shows the folder it repeats";
  EXPECT_EQ(m[2].mountPoint, "/mnt/bind\ttab");
  EXPECT_EQ(m[2].optionalFields,
            (std::vector<std::string>{"shared:5", "master:3", "propagate_from:2"}));
  EXPECT_EQ(m[2].fsType, "ext4");

  EXPECT_EQ(m[3].source, "server:/export\\x");
  EXPECT_EQ(m[4].fsType, "tmpfs");
  EXPECT_EQ(m[4].superOptions, "");
}

// One fault drops the whole line only: in the mixed text, the one valid line survives its garbage,
// blank and bad-id neighbours.
TEST(MountInfo, SkipsLinesThatAreNotMounts) {
  const char* garbage[] = {
      "",
      "garbage",
      "27 1 254:0 / / rw shared:1 ext4 /dev/vda rw",  // no separator
      "x 1 254:0 / / rw - ext4 /dev/vda rw",          // id not a number
      "27 1 254 / / rw - ext4 /dev/vda rw",           // no minor number
      "27 1 254:0 / / rw -",                          // ends at the separator
      "27 1 254:0 / / rw - ext4",                     // no source
      "27 1 254:0 / relative rw - ext4 /dev/vda rw",  // mount point not absolute
      "27 1 254:0 / / - ext4 /dev/vda rw",            // separator where options belong
  };
  for (const char* line : garbage) EXPECT_TRUE(parseMountInfo(line).empty()) << line;
  std::string mixed =
      std::string(garbage[1]) + "\n27 1 254:0 / / rw - ext4 /dev/vda rw\n\n" + garbage[3];
  EXPECT_EQ(parseMountInfo(mixed).size(), 1u);
}

// Only a backslash with exactly three octal digits is decoded; \04, \x20, \999 and a trailing
// backslash stay as written, and \0401 decodes \040 and keeps the 1.
TEST(MountInfo, DecodesOnlyThreeDigitOctalEscapes) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"a\\040b", "a b"}, {"\\134", "\\"},    {"\\012", "\n"},    {"a\\04", "a\\04"},
      {"\\x20", "\\x20"}, {"\\999", "\\999"}, {"end\\", "end\\"}, {"\\0401", " 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(os::lnx::decodeMountField(c.in), c.out) << c.in;
}

// Of two mounts at /mnt the later one is found; trailing slashes are ignored, but a path below a
// mount point or a shorter prefix finds nothing.
TEST(MountInfo, FindsTheTopmostMountAtAPath) {
  auto m = parseMountInfo(
      "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
      "2 1 8:17 / /mnt rw - vfat /dev/sdb1 rw\n"
      "3 1 0:40 / /mnt rw - tmpfs tmpfs rw\n");
  ASSERT_NE(findMountAt(m, "/mnt"), nullptr);
  EXPECT_EQ(findMountAt(m, "/mnt")->id, 3) << "the later mount hides the earlier one";
  EXPECT_EQ(findMountAt(m, "/mnt//")->id, 3);
  EXPECT_EQ(findMountAt(m, "/")->id, 1);
  EXPECT_EQ(findMountAt(m, "/mnt/sub"), nullptr);
  EXPECT_EQ(findMountAt(m, "/mn"), nullptr);
  EXPECT_EQ(findMountAt(m, ""), nullptr);
}

// proc, the loop-backed squashfs and tmpfs are left out, and each source counts once: /srv/data
// repeats /home's /dev/sda2 and /srv/www repeats /'s /dev/nvme0n1p2; /boot/efi and /run/mnt are
// also left out.
TEST(MountInfo, DrivesAreRealBlockFileSystemsEachDeviceOnce) {
  const char* text =
      "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
      "27 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw\n"
      "28 27 259:1 / /boot/efi rw - vfat /dev/nvme0n1p1 rw\n"
      "29 27 0:31 /@home /home rw shared:2 - btrfs /dev/sda2 rw\n"
      "30 27 0:32 /@data /srv/data rw - btrfs /dev/sda2 rw\n"
      "31 27 259:2 /var/www /srv/www rw - ext4 /dev/nvme0n1p2 rw\n"
      "32 27 7:0 / /snap/core/1 ro - squashfs /dev/loop0 ro\n"
      "33 27 8:17 / /media/me/USB\\040Stick rw - exfat /dev/sdb1 rw\n"
      "34 27 8:33 / /run/media/me/Photos rw - vfat /dev/sdc1 rw\n"
      "35 27 0:40 / /run/user/1000 rw - tmpfs tmpfs rw\n"
      "36 27 8:49 / /run/mnt rw - ext4 /dev/sdd1 rw\n"
      "garbage\n"
      "37 27 x:y / /bad rw - ext4 /dev/x rw\n"
      "38 27 8:50 / /nofs rw\n";
  auto mounts = parseMountInfo(text);
  ASSERT_EQ(mounts.size(), 11u) << "the three malformed lines are skipped";
  auto drives = os::lnx::driveMounts(mounts);
  std::vector<std::string> points;
  for (auto& d : drives) points.push_back(d.mountPoint);
  EXPECT_EQ(points, (std::vector<std::string>{"/", "/home", "/media/me/USB Stick",
                                              "/run/media/me/Photos"}));
}

}  // namespace
