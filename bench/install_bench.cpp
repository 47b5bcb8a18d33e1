// The "install" section's cost with 20 mounted sticks: a hit of the 4-second cache, and a
// miss that reads the mount table and each stick's disk in /sys (a fixture tree standing
// for / here, so the figures don't depend on this machine's disks).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "os/linux/file_read.h"
#include "os/linux/install.h"
#include "os/linux/mount_table.h"
#include "os/linux/system.h"
#include "shell/install.h"

namespace {

namespace fs = std::filesystem;

// proc/self/mountinfo with / and `count` ext4 sticks under /media, each on a removable disk.
struct StickTree {
  std::string root;
  explicit StickTree(int count) {
    char tmpl[] = "/tmp/qv-bench-XXXXXX";
    root = ::mkdtemp(tmpl);
    std::string mountinfo = "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n";
    fs::create_directories(root + "/sys/block/sda/sda1");
    std::ofstream(root + "/sys/block/sda/removable") << "0\n";
    fs::create_directories(root + "/sys/dev/block");
    fs::create_symlink("../../block/sda/sda1", root + "/sys/dev/block/8:1");
    for (int i = 0; i < count; ++i) {
      const std::string disk = "sd" + std::string(1, char('b' + i));
      const std::string dev = std::to_string(8) + ":" + std::to_string(16 * (i + 1) + 1);
      mountinfo += std::to_string(i + 2) + " 1 " + dev + " / /media/me/STICK" + std::to_string(i) +
                   " rw - ext4 /dev/" + disk + "1 rw\n";
      fs::create_directories(root + "/sys/block/" + disk + "/" + disk + "1");
      std::ofstream(root + "/sys/block/" + disk + "/removable") << "1\n";
      fs::create_symlink("../../block/" + disk + "/" + disk + "1", root + "/sys/dev/block/" + dev);
    }
    fs::create_directories(root + "/proc/self");
    std::ofstream(root + "/proc/self/mountinfo") << mountinfo;
    fs::create_directories(root + "/dev/disk/by-label");
  }
  ~StickTree() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

// Time that moves only when the benchmark says.
class StepClock final : public util::Clock {
 public:
  util::WallTime now() const override { return {}; }
  util::MonoTime monotonic() const override { return mono_; }
  util::LocalTime local(util::WallTime) const override { return {}; }
  void sleep(util::Millis) override {}
  void advance(util::Millis d) { mono_ += d; }

 private:
  util::MonoTime mono_{};
};

struct Rig {
  explicit Rig(int sticks = 20) : tree(sticks) {}
  StickTree tree;
  os::lnx::LinuxSystem system{tree.root};
  os::lnx::LinuxInstall install{tree.root, os::lnx::XdgDirs{"/home/me", "/home/me/.config",
                                                            "/home/me/.local/share", {}, ""}};
  StepClock clock;
  shell::Installer installer{[this] {
    shell::InstallerSetup s;
    s.system = &system;
    s.install = &install;
    s.clock = &clock;
    return s;
  }()};
};

// A hit is a copy of the cached answer, so its cost grows with the sticks listed.
void InstallInfoCacheHit(benchmark::State& state) {
  Rig rig(int(state.range(0)));
  if (rig.installer.installInfo()["sticks"].size() != size_t(state.range(0)))
    state.SkipWithError("fixture sticks not seen");
  for (auto _ : state) benchmark::DoNotOptimize(rig.installer.installInfo());
}
BENCHMARK(InstallInfoCacheHit)->Arg(2)->Arg(20);

void InstallInfoMiss20Mounts(benchmark::State& state) {
  Rig rig;
  for (auto _ : state) {
    rig.clock.advance(std::chrono::milliseconds(4000));
    benchmark::DoNotOptimize(rig.installer.installInfo());
  }
  if (rig.installer.installInfo()["sticks"].size() != 20) state.SkipWithError("fixture sticks not seen");
}
BENCHMARK(InstallInfoMiss20Mounts)->Unit(benchmark::kMicrosecond);

// This machine's own mount table, unchanged: asked through the kept table (one poll), and
// read and parsed afresh as each lookup did before.
void KernelMountTableUnchanged(benchmark::State& state) {
  os::lnx::MountTable table("/proc/self/mountinfo");
  if (!table.current()) state.SkipWithError("no mount table");
  for (auto _ : state) benchmark::DoNotOptimize(table.current());
}
BENCHMARK(KernelMountTableUnchanged);

void KernelMountTableReadAndParsed(benchmark::State& state) {
  for (auto _ : state) {
    std::string text;
    os::lnx::readText("/proc/self/mountinfo", text);
    benchmark::DoNotOptimize(os::lnx::parseMountInfo(text));
  }
}
BENCHMARK(KernelMountTableReadAndParsed);

}  // namespace

BENCHMARK_MAIN();
