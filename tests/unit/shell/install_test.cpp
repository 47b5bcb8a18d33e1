/*
 * Runs Installer over the fake system, files, start entry and programs from install_rig.h to check
 * installing on the PC, listing removable sticks and copying the program to one. Installing copies
 * the running executable, and any companion file beside it, into the install folder, makes a
 * shortcut, starts the copy detached and asks to quit. Every failure must leave the older copy
 * whole with no ".new" file beside it, and must not quit. The stick list is the fake's roots
 * filtered by drive type, presence and the running drive; putOnStick accepts only a name from that
 * list.
 */
#include "shell/install.h"

#include <gtest/gtest.h>

#include "unit/shell/install_rig.h"

namespace {

using installrig::join;
using installrig::Rig;

// The running copy's contents, 13 bytes long, so a spaceLeft of 3 or 4 can't hold it.
constexpr const char* kProgram = "program bytes";

// A Windows-style machine: the program downloaded to C:, the install folder in the profile.
struct WindowsMachine : Rig {
  std::string downloads = join("C:\\", "Downloads");
  WindowsMachine() {
    install.letters = true;
    install.fileName = "Quorvane+.exe";
    install.dir = join(join("C:\\", "Local"), "Quorvane+");
    system.exe = join(downloads, "Quorvane+.exe");
    install.files[system.exe] = kProgram;
    install.rootOf = {{"C:", "C:\\"}, {"E:", "E:\\"}, {"G:", "G:\\"}};
    system.types = {{"C:\\", os::DriveFixed}, {"E:\\", os::DriveRemovable}};
  }
  std::string installed() { return join(install.dir, "Quorvane+.exe"); }
};

TEST(Install, ACopyInTheInstallFolderIsAlreadyInstalled) {
  WindowsMachine m;
  // The same folder in other letter case and with a trailing separator.
  m.system.exe = join(join("c:\\", "LOCAL"), join("quorvane+", "QUORVANE+.EXE"));
  m.install.files[m.system.exe] = kProgram;
  // On this machine, matching the install folder in other case counts as installed, so installing
  // reports success without copying, starting anything or making shortcuts.
  EXPECT_TRUE(m.installer->installedOnPC());
  auto r = m.installer->installOnPC();
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.message, "Quorvane+ is already installed on this PC.");
  EXPECT_EQ(m.install.copies, 0);
  EXPECT_TRUE(m.programs.calls().empty());
  EXPECT_TRUE(m.install.shortcuts.empty());

  // Where case matters, another case is another folder.
  Rig linux;
  linux.install.dir = "/home/me/.local/bin";
  linux.system.exe = "/home/me/.local/BIN/quorvane";
  EXPECT_FALSE(linux.installer->installedOnPC());
  linux.system.exe = "/home/me/.local/bin/quorvane";
  EXPECT_TRUE(linux.installer->installedOnPC());
}

TEST(Install, CopiesMakesShortcutsStartsTheCopyAndQuits) {
  WindowsMachine m;
  const std::string companion = join(m.downloads, shell::kCompanionFile);
  m.install.files[companion] = "read me";
  // An older installed copy must be overwritten by the running one.
  m.install.files[m.installed()] = "an older version";

  auto r = m.installer->installOnPC();
  EXPECT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.message, "Installed on this PC – it's in the Start menu and on the desktop.");
  EXPECT_EQ(m.install.files[m.installed()], kProgram);
  EXPECT_EQ(m.install.files[join(m.install.dir, shell::kCompanionFile)], "read me");
  // No ".new" file may remain after a successful replace.
  EXPECT_EQ(m.install.files.count(m.installed() + ".new"), 0u);
  EXPECT_EQ(m.install.files[m.system.exe], kProgram) << "the running copy stays";
  // The shortcut record joins the installed path, the rig's iconPng and its windowClass.
  EXPECT_EQ(m.install.shortcuts, std::vector<std::string>{m.installed() + "|PNG|quorvane-plus-big"});
  EXPECT_EQ(m.programs.calls(1), std::vector<std::string>{"detached " + m.installed() + " --after-install"});
  // The quit comes from a task, so quitCalled waits for it instead of reading quits at once.
  EXPECT_TRUE(m.quitCalled());
}

TEST(Install, TheLinuxFolderOfProgramsGetsNoCompanionNote) {
  Rig m;
  m.install.fileName = "quorvane";
  m.install.dir = "/home/me/.local/bin";
  m.system.exe = "/home/me/Downloads/quorvane";
  m.install.files[m.system.exe] = kProgram;
  m.install.files[join("/home/me/Downloads", "How to install.txt")] = "read me";
  // setup() is changed after construction, and the result message is expected to use the new menu
  // name.
  m.installer->setup().startMenu = "the applications menu";
  auto r = m.installer->installOnPC();
  EXPECT_EQ(r.message, "Installed on this PC – it's in the applications menu and on the desktop.");
  EXPECT_EQ(m.install.files[join("/home/me/.local/bin", "quorvane")], kProgram);
  // The companion note is not copied into the Linux programs folder.
  EXPECT_EQ(m.install.files.count(join("/home/me/.local/bin", "How to install.txt")), 0u);
  EXPECT_TRUE(m.quitCalled());
}

TEST(Install, FailuresLeaveTheOldCopyWholeAndNoHalfFile) {
  struct Case {
    const char* what;
    std::function<void(WindowsMachine&)> arrange;
    bool ok;
    std::string message;
    bool newCopy;  // the installed file holds the new program afterwards
  } cases[] = {
      {"a folder that can't be made", [](WindowsMachine& m) { m.install.readOnlyFolders.insert(m.install.dir); },
       false, "Couldn't install it on this PC: Read-only file system", false},
      {"a full disk", [](WindowsMachine& m) { m.install.spaceLeft = 4; }, false,
       "Couldn't install it on this PC: No space left on device", false},
      {"a rename that fails", [](WindowsMachine& m) { m.install.failReplace = "Access is denied."; },
       false, "Couldn't install it on this PC: Access is denied.", false},
      {"no install folder known", [](WindowsMachine& m) { m.install.dir.clear(); }, false,
       "Couldn't install it on this PC: the system names no folder for programs", false},
      {"a copy that won't start", [](WindowsMachine& m) { m.programs.detachedError = "Bad format"; },
       false, "Installed, but couldn't start it: Bad format", true},
  };
  // A fresh machine for each case, each starting with an older copy installed.
  for (auto& c : cases) {
    WindowsMachine m;
    m.install.files[m.installed()] = "an older version";
    c.arrange(m);
    const std::string target = m.installed();
    auto r = m.installer->installOnPC();
    EXPECT_EQ(r.ok, c.ok) << c.what;
    EXPECT_EQ(r.message, c.message) << c.what;
    // With no install folder there is no target to check.
    if (!m.install.dir.empty()) {
      // Only the start failure comes after the copy is in place, so only it leaves the new program
      // installed.
      EXPECT_EQ(m.install.files[target], c.newCopy ? kProgram : "an older version") << c.what;
      EXPECT_EQ(m.install.files.count(target + ".new"), 0u) << c.what;
    }
    EXPECT_EQ(m.quits, 0) << c.what << ": the program keeps running";
  }
}

TEST(Sticks, RemovableDrivesOtherThanTheRunningOneWithTheirLabels) {
  WindowsMachine m;
  // D: is removable but absent, H: optical, C: fixed and G: holds the running copy, so only E: and
  // F: are offered.
  m.install.roots = {"C:\\", "D:\\", "E:\\", "F:\\", "G:\\", "H:\\"};
  m.system.types = {{"C:\\", os::DriveFixed},     {"D:\\", os::DriveRemovable},
                    {"E:\\", os::DriveRemovable}, {"F:\\", os::DriveRemovable},
                    {"G:\\", os::DriveRemovable}, {"H:\\", os::DriveOptical}};
  m.system.labels = {{"E:\\", "MYSTICK"}, {"G:\\", "RUNNING"}};
  // D: is a card reader without a card; F: has no label but is there.
  m.install.presentRoots = {"C:\\", "E:\\", "F:\\", "G:\\"};
  m.system.exe = join(join("G:\\", "Quorvane+"), "Quorvane+.exe");

  EXPECT_TRUE(m.installer->runningFromStick());
  const util::json info = m.installer->installInfo();
  // stickName is the running drive's label followed by its drive in brackets; sticks list each
  // letter alone, without a colon.
  EXPECT_EQ(info, util::json::parse(R"j({"onStick": true, "stickName": "RUNNING (G:)", "installed": false,
      "sticks": [{"letter": "E", "label": "MYSTICK"}, {"letter": "F", "label": ""}]})j"));

  // The list is kept for 4 seconds, then taken again.
  m.system.labels["E:\\"] = "RENAMED";
  m.clock.advance(std::chrono::milliseconds(3999));
  EXPECT_EQ(m.installer->installInfo()["sticks"][0]["label"], "MYSTICK");
  m.clock.advance(std::chrono::milliseconds(1));
  // At 4000 ms the cached list has expired and the label is read again.
  EXPECT_EQ(m.installer->installInfo()["sticks"][0]["label"], "RENAMED");

  // Without a label the name is the drive alone.
  m.system.labels.erase("G:\\");
  m.clock.advance(std::chrono::milliseconds(4000));
  EXPECT_EQ(m.installer->installInfo()["stickName"], "(G:)");
}

TEST(Sticks, MountPointsNameTheDrivesWhereThereAreNoLetters) {
  Rig m;
  m.install.roots = {"/media/me/QSTICK", "/media/me/DISK"};
  m.system.types = {{"/", os::DriveFixed},
                    {"/media/me/QSTICK", os::DriveRemovable},
                    {"/media/me/DISK", os::DriveFixed}};
  m.system.labels = {{"/media/me/QSTICK", "QSTICK"}};
  m.install.presentRoots = {"/media/me/QSTICK", "/media/me/DISK"};
  m.install.rootOf = {{"/", "/"}, {"/media/me/QSTICK", "/media/me/QSTICK"}};
  // The running copy is under /, so stickName has no label and only QSTICK, the one removable
  // listed root, is offered.
  m.system.exe = "/home/me/quorvane";
  EXPECT_EQ(m.installer->installInfo(), util::json::parse(R"j({"onStick": false, "stickName": "(/)",
      "installed": false, "sticks": [{"letter": "/media/me/QSTICK", "label": "QSTICK"}]})j"));

  Rig onStick;
  onStick.install.roots = m.install.roots;
  onStick.system.types = m.system.types;
  onStick.system.labels = m.system.labels;
  onStick.install.presentRoots = m.install.presentRoots;
  onStick.install.rootOf = m.install.rootOf;
  onStick.system.exe = "/media/me/QSTICK/Quorvane+/quorvane";
  const util::json info = onStick.installer->installInfo();
  EXPECT_EQ(info["onStick"], true);
  // Without drive letters the mount point takes the letter's place in the name.
  EXPECT_EQ(info["stickName"], "QSTICK (/media/me/QSTICK)");
  EXPECT_EQ(info["sticks"], util::json::array()) << "the running stick is not offered";
}

TEST(PutOnStick, DriveLettersAcceptOnlyOneRemovableLetter) {
  // Each is refused with the same message and nothing written: empty or doubled text, a digit, the
  // fixed C, a colon, a non-ASCII letter, a path, and G, which has no type set here.
  for (const char* bad : {"", "EE", "1", "C", "E:", "Ä", "/media/me/QSTICK", "G"}) {
    WindowsMachine m;
    const auto files = m.install.files;
    auto r = m.installer->putOnStick(bad);
    EXPECT_FALSE(r.ok) << bad;
    EXPECT_EQ(r.message, "That USB stick isn't there any more.") << bad;
    EXPECT_EQ(m.install.files, files) << bad << ": nothing written";
    EXPECT_TRUE(m.install.folders.empty()) << bad;
  }
  // Surrounding spaces and lower case are accepted, so " e " names E.
  for (const char* good : {"E", " e "}) {
    WindowsMachine m;
    m.install.files[join(m.downloads, shell::kCompanionFile)] = "read me";
    auto r = m.installer->putOnStick(good);
    EXPECT_TRUE(r.ok) << good;
    EXPECT_EQ(r.message,
              "Done – Quorvane+ is on the USB stick (E:). Plug it into any PC and open "
              "\"Quorvane+.exe\" in the Quorvane+ folder.");
    const std::string folder = join("E:\\", "Quorvane+");
    EXPECT_EQ(m.install.files[join(folder, "Quorvane+.exe")], kProgram);
    EXPECT_EQ(m.install.files[join(folder, shell::kCompanionFile)], "read me");
    // Copying to a stick doesn't quit the running program.
    EXPECT_EQ(m.quits, 0);
  }
}

struct LinuxSticks : Rig {
  LinuxSticks() {
    install.fileName = "quorvane";
    install.dir = "/home/me/.local/bin";
    install.roots = {"/media/me/QSTICK", "/media/me/DISK"};
    system.types = {{"/", os::DriveFixed},
                    {"/media/me/QSTICK", os::DriveRemovable},
                    {"/media/me/DISK", os::DriveFixed},
                    {"/etc", os::DriveRemovable}};
    install.presentRoots = {"/media/me/QSTICK", "/media/me/DISK"};
    system.labels = {{"/media/me/QSTICK", "QSTICK"}};
    system.exe = "/home/me/Downloads/quorvane";
    install.files[system.exe] = kProgram;
  }
};

TEST(PutOnStick, MountPointsAreTakenOnlyFromTheList) {
  // Everything but the exact listed removable mount point is refused: a trailing slash, a ".."
  // path, a leading space, the fixed DISK, the parent folder and root.
  for (const char* bad : {"", "e", "EE", "1", "/", "/etc", "/media/me/DISK", "/media/me/QSTICK/",
                          "/media/me/QSTICK/../../etc", " /media/me/QSTICK", "/media/me"}) {
    LinuxSticks m;
    const auto files = m.install.files;
    auto r = m.installer->putOnStick(bad);
    EXPECT_FALSE(r.ok) << bad;
    EXPECT_EQ(r.message, "That USB stick isn't there any more.") << bad;
    EXPECT_EQ(m.install.files, files) << bad << ": nothing written";
    EXPECT_TRUE(m.install.folders.empty()) << bad;
  }
  LinuxSticks m;
  auto r = m.installer->putOnStick("/media/me/QSTICK");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.message,
            "Done – Quorvane+ is on the USB stick (/media/me/QSTICK). Plug it into any PC and open "
            "\"quorvane\" in the Quorvane+ folder.");
  EXPECT_EQ(m.install.files[join(join("/media/me/QSTICK", "Quorvane+"), "quorvane")], kProgram);

  // A stick pulled since the list was taken.
  LinuxSticks pulled;
  // The list is taken, then the stick's drive type is removed without advancing the clock;
  // putOnStick must still refuse the stick.
  pulled.installer->installInfo();
  pulled.system.types.erase("/media/me/QSTICK");
  EXPECT_EQ(pulled.installer->putOnStick("/media/me/QSTICK").message,
            "That USB stick isn't there any more.");
}

TEST(PutOnStick, AFullOrReadOnlyStickKeepsTheOldCopyWhole) {
  const std::string target = join(join("/media/me/QSTICK", "Quorvane+"), "quorvane");
  LinuxSticks full;
  full.install.files[target] = "old copy";
  // 3 bytes of space can't hold the 13-byte program, so the old copy must survive.
  full.install.spaceLeft = 3;
  auto r = full.installer->putOnStick("/media/me/QSTICK");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "Couldn't copy it to the USB stick: No space left on device");
  EXPECT_EQ(full.install.files[target], "old copy");
  EXPECT_EQ(full.install.files.count(target + ".new"), 0u);

  LinuxSticks readOnly;
  // A read-only root: the folder can't be made, so no target file appears at all.
  readOnly.install.readOnlyFolders.insert("/media/me/QSTICK");
  r = readOnly.installer->putOnStick("/media/me/QSTICK");
  EXPECT_EQ(r.message, "Couldn't copy it to the USB stick: Read-only file system");
  EXPECT_EQ(readOnly.install.files.count(target), 0u);
}

}  // namespace
