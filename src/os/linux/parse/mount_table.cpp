/*
 * Turns /proc/self/mountinfo text into MountEntry records and picks out the ones shown as drives.
 * parseMountinfo reads the fixed fields, skips the optional ones up to "-", and unescapes paths.
 * driveMounts keeps block file systems outside system folders, each device once, in the order
 * mounted.
 */
#include "os/linux/parse/mount_table.h"

#include <algorithm>

#include "os/linux/parse/text_scan.h"

namespace os::linuxparse {
namespace {

// The kernel writes certain characters in paths as a backslash and three octal digits, so
// "/media/My\040Disk" becomes "/media/My Disk". Requiring a first digit of at most 3 keeps the
// value within a byte; any other backslash is copied as it is.
std::string unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size()) {
      char a = s[i + 1], b = s[i + 2], c = s[i + 3];
      if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
        out.push_back(char((a - '0') * 64 + (b - '0') * 8 + (c - '0')));
        i += 3;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

// "8:1" gives major 8 and minor 1; if either half is not a number, the line is rejected.
bool parseDevice(std::string_view s, uint32_t& major, uint32_t& minor) {
  size_t colon = s.find(':');
  if (colon == std::string_view::npos) return false;
  uint64_t a = 0, b = 0;
  if (!parseU64Text(s.substr(0, colon), a) || !parseU64Text(s.substr(colon + 1), b)) return false;
  major = uint32_t(a);
  minor = uint32_t(b);
  return true;
}

// The folder itself or a path below it: "/boot/efi" is under "/boot", "/bootx" is not.
bool under(std::string_view path, std::string_view folder) {
  return path == folder ||
         (path.size() > folder.size() && path.substr(0, folder.size()) == folder &&
          path[folder.size()] == '/');
}

}  // namespace

std::vector<MountEntry> parseMountinfo(std::string_view text) {
  std::vector<MountEntry> out;
  std::string_view line;
  while (takeLine(text, line)) {
    // id parent major:minor root mountpoint options [optional fields...] - fstype source superoptions
    std::string_view id, parent, dev, root, point;
    if (!takeWord(line, id) || !takeWord(line, parent) || !takeWord(line, dev) ||
        !takeWord(line, root) || !takeWord(line, point))
      continue;
    MountEntry m;
    if (!parseDevice(dev, m.major, m.minor)) continue;
    std::string_view word;
    bool sep = false;
    // The number of optional fields varies, so everything up to the lone "-" is skipped; a line
    // without it is dropped.
    while (takeWord(line, word)) {
      if (word == "-") { sep = true; break; }
    }
    std::string_view fs, source;
    if (!sep || !takeWord(line, fs)) continue;
    // The source may be missing, which leaves it empty.
    takeWord(line, source);
    m.root = unescape(root);
    m.mountPoint = unescape(point);
    m.fsType = std::string(fs);
    m.source = unescape(source);
    out.push_back(std::move(m));
  }
  return out;
}

std::vector<MountEntry> driveMounts(const std::vector<MountEntry>& mounts) {
  static constexpr std::string_view kBlockFs[] = {
      "ext2", "ext3", "ext4", "btrfs", "xfs", "vfat", "exfat", "ntfs", "ntfs3", "fuseblk",
      "f2fs", "jfs", "reiserfs", "hfsplus", "bcachefs", "nilfs2", "udf", "iso9660"};
  static constexpr std::string_view kSystemFolders[] = {"/boot", "/proc", "/sys", "/dev",
                                                        "/snap", "/var/snap", "/var/lib/snapd"};
  std::vector<MountEntry> out;
  for (const MountEntry& m : mounts) {
    // Only file systems in kBlockFs count, so tmpfs, proc and overlay mounts are dropped here.
    if (std::find(std::begin(kBlockFs), std::end(kBlockFs), m.fsType) == std::end(kBlockFs))
      continue;
    if (m.mountPoint.empty() || m.mountPoint[0] != '/') continue;
    bool system = false;
    for (std::string_view f : kSystemFolders) system = system || under(m.mountPoint, f);
    // /run holds system mounts, except the removable drives the desktop mounts there.
    if (under(m.mountPoint, "/run") && !under(m.mountPoint, "/run/media")) system = true;
    if (system) continue;
    bool seen = false;
    // A device already kept under the same numbers, or a mount of the same absolute source such as
    // a second subvolume, is left out, so the first mount point wins.
    for (const MountEntry& o : out) {
      seen = seen || (o.major == m.major && o.minor == m.minor) ||
             (!m.source.empty() && o.source == m.source && m.source[0] == '/');
    }
    if (seen) continue;
    out.push_back(m);
  }
  return out;
}

}  // namespace os::linuxparse
