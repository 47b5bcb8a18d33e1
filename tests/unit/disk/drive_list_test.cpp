// Which drives the Disk tab lists, their default labels and order, and where a drive's
// speed result is kept.
#include <gtest/gtest.h>

#include "disk/list_drives.h"
#include "fakes/fake_drives.h"
#include "os/basics.h"
#include "os/system.h"

namespace {

// Builds Windows-style facts: the root is the letter plus a backslash, half the space is free, and
// the file system is NTFS.
os::DriveFacts facts(const std::string& letter, int type, uint64_t total, bool system = false,
                     const std::string& label = "", const std::string& serial = "") {
  os::DriveFacts f;
  f.letter = letter;
  f.root = letter + "\\";
  f.type = type;
  f.total = total;
  f.free = total / 2;
  f.isSystem = system;
  f.label = label;
  f.serial = serial;
  f.fs = "NTFS";
  return f;
}

// Only fixed and removable kinds are listed, and only with a nonzero size: of the eight, C: and I:
// remain.
TEST(DriveList, OnlyFixedAndRemovableDrivesWithASizeAreListed) {
  const std::vector<os::DriveFacts> all = {
      facts("A:", os::DriveRemovable, 0),          // a card reader without a card
      facts("C:", os::DriveFixed, 500, true),
      facts("D:", os::DriveRemote, 100),           // a network drive
      facts("E:", os::DriveOptical, 100),
      facts("F:", os::DriveRamDisk, 100),
      facts("G:", os::DriveUnknown, 100),
      facts("H:", os::DriveNoRoot, 100),
      facts("I:", os::DriveRemovable, 64),
  };
  std::vector<std::string> letters;
  for (const disk::Drive& d : disk::drivesFrom(all)) letters.push_back(d.Letter);
  EXPECT_EQ(letters, (std::vector<std::string>{"C:", "I:"}));
}

// An empty label is replaced by one for the kind: the system term from os::terms for a system
// drive, USB drive for removable, Local Disk otherwise. A given label is kept.
TEST(DriveList, AVolumeWithoutALabelGetsOneByItsKind) {
  struct Case {
    int type;
    bool system;
    std::string label, shown, kind;
  } cases[] = {
      {os::DriveFixed, true, "", os::terms().system, "Fixed"},
      {os::DriveRemovable, false, "", "USB drive", "Removable"},
      {os::DriveFixed, false, "", "Local Disk", "Fixed"},
      {os::DriveRemovable, false, "STICK", "STICK", "Removable"},
      {os::DriveFixed, true, "Main", "Main", "Fixed"},
  };
  for (const Case& c : cases) {
    auto list = disk::drivesFrom({facts("C:", c.type, 10, c.system, c.label)});
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].Label, c.shown) << c.label << " " << c.type;
    EXPECT_EQ(list[0].Type, c.kind);
    EXPECT_EQ(list[0].IsSystem, c.system);
  }
}

// The system drive moves to the front, and the rest keep their input order.
TEST(DriveList, TheSystemDriveComesFirstAndTheOthersKeepTheirOrder) {
  auto list = disk::drivesFrom({facts("A:", os::DriveFixed, 1), facts("B:", os::DriveFixed, 1),
                                facts("D:", os::DriveFixed, 1, true),
                                facts("E:", os::DriveRemovable, 1)});
  std::vector<std::string> letters;
  for (const auto& d : list) letters.push_back(d.Letter);
  EXPECT_EQ(letters, (std::vector<std::string>{"D:", "A:", "B:", "E:"}));
}

// resultKey is the serial when there is one, otherwise the letter, which here holds the mount
// path.
TEST(DriveList, ResultsAreKeptUnderTheSerialElseTheLetter) {
  auto list = disk::drivesFrom({facts("C:", os::DriveFixed, 1, true, "", "1A2B3C4D"),
                                facts("/media/a", os::DriveFixed, 1),
                                facts("/media/b", os::DriveFixed, 1)});
  EXPECT_EQ(list[0].resultKey(), "1A2B3C4D");
  // Two drives without a serial never share one result.
  EXPECT_EQ(list[1].resultKey(), "/media/a");
  EXPECT_EQ(list[2].resultKey(), "/media/b");
}

// listDrives asks the drive source on every call, so a drive added between calls shows up at once.
TEST(DriveList, ReadAfreshAtEachCall) {
  fakes::FakeDrives drives;
  drives.setDrives({facts("C:", os::DriveFixed, 1, true)});
  EXPECT_EQ(disk::listDrives(drives).size(), 1u);
  drives.setDrives({facts("C:", os::DriveFixed, 1, true), facts("E:", os::DriveRemovable, 2)});
  EXPECT_EQ(disk::listDrives(drives).size(), 2u);
}

}  // namespace
