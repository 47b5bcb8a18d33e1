// The mount table is parsed again exactly when it changed: a fixture file by its bytes,
// the kernel's file by the change mark poll() reads.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "os/linux/mount_table.h"

namespace {

using os::lnx::Mounts;
using os::lnx::MountTable;

bool lists(const Mounts& m, const std::string& mountPoint) {
  return m && std::any_of(m->begin(), m->end(),
                          [&](const auto& e) { return e.mountPoint == mountPoint; });
}

std::string mountLine(const std::string& point) {
  return "30 1 8:17 / " + point + " rw - ext4 /dev/sdb1 rw\n";
}

TEST(MountTable, FixtureFileIsReadAgainByItsBytes) {
  char tmpl[] = "/tmp/qv-mounts-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::string file = std::string(tmpl) + "/mountinfo";
  MountTable table(file);
  EXPECT_EQ(table.current(), nullptr) << "no file yet";

  std::ofstream(file) << mountLine("/media/me/AAAA");
  const Mounts first = table.current();
  ASSERT_TRUE(lists(first, "/media/me/AAAA"));
  EXPECT_EQ(table.current(), first) << "unchanged bytes are not parsed again";

  // Same size, same file, written at once: only the bytes tell.
  std::ofstream(file, std::ios::in | std::ios::out) << mountLine("/media/me/BBBB");
  const Mounts second = table.current();
  EXPECT_TRUE(lists(second, "/media/me/BBBB"));
  EXPECT_FALSE(lists(second, "/media/me/AAAA"));

  std::filesystem::remove_all(tmpl);
  EXPECT_EQ(table.current(), nullptr) << "a table that can't be read is not the old one";
}

// In a mount namespace of its own, where no other mount comes or goes.
int kernelFileFollowsMounts() {
  if (::unshare(CLONE_NEWNS) != 0 ||
      ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    std::perror("private mount namespace");
    return 2;
  }
  char tmpl[] = "/tmp/qv-mountpoint-XXXXXX";
  if (!::mkdtemp(tmpl)) return 3;
  const std::string point = tmpl;
  MountTable table("/proc/self/mountinfo");
  const Mounts before = table.current();
  if (!before || before->empty() || lists(before, point)) return 4;
  if (table.current() != before) return 5;  // nothing changed: the same table

  if (::mount("tmpfs", point.c_str(), "tmpfs", 0, "size=64k") != 0) return 6;
  const Mounts mounted = table.current();
  if (!lists(mounted, point)) return 7;
  if (table.current() != mounted) return 8;

  if (::umount2(point.c_str(), 0) != 0) return 9;
  if (lists(table.current(), point)) return 10;
  ::rmdir(tmpl);
  return 0;
}

TEST(MountTable, KernelFileIsReadAgainAfterEachMountAndUnmount) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(::_exit(kernelFileFollowsMounts()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
