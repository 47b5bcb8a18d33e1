// The Linux figures of this machine checked against peers: independent reads of /proc,
// ps, top and free, with real child processes.
#include <sched.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "monitor/hardware.h"
#include "monitor/process_details.h"
#include "monitor/process_monitor.h"
#include "monitor/system_monitor.h"
#include "os/linux/factory.h"
#include "os/linux/parse/pid_files.h"
#include "unit/os/linux/child_process.h"

namespace {

using testing_linux::Child;
using testing_linux::commandOutput;

// Seconds on the monotonic clock as a double, so the intervals timed below are not moved by
// wall-clock changes; the nanoseconds divided by 1e9 give the fraction.
double monotonicSeconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Splits the time into whole seconds and nanoseconds (0.05 gives 0 s and 50,000,000 ns); nanosleep
// writes the unslept rest back into ts, so a sleep cut short by a signal resumes with only what
// was left.
void pause(double seconds) {
  timespec ts{time_t(seconds), long((seconds - double(time_t(seconds))) * 1e9)};
  while (nanosleep(&ts, &ts) != 0) {
  }
}

// utime + stime of a process in clock ticks, read here with sscanf.
long long cpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string s((std::istreambuf_iterator<char>(in)), {});
  // A command name may itself hold ')' or blanks, so the fields are taken after the last ')'.
  // close + 2 skips it and the following space, and the sscanf then skips eleven fields (state,
  // then ten numbers) to reach utime and stime, fields 14 and 15 of the stat line.
  size_t close = s.rfind(')');
  // A process that has ended leaves an empty string, which has no ')', so it reads as -1, like a
  // line that doesn't scan.
  if (close == std::string::npos) return -1;
  unsigned long long ut = 0, st = 0;
  if (sscanf(s.c_str() + close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &ut,
             &st) != 2)
    return -1;
  return (long long)(ut + st);
}

std::optional<monitor::Proc> find(const monitor::ProcessMonitor& m, pid_t pid) {
  return m.get(uint32_t(pid));
}

// Falls back to 1 when the hardware facts give no count, so dividing by the core count below never
// divides by zero.
int logicalCores(os::Counters& counters) {
  int n = counters.hardwareFacts().logicalCores;
  return n > 0 ? n : 1;
}

// The child's processor time and the clock, read right before or right after a sample.
struct ProcRead {
  // -1 when the stat file could not be read or parsed.
  long long ticks;
  double seconds;
};

// The elements of a braced list are evaluated in order, so the ticks are read before the clock.
ProcRead readNow(pid_t pid) { return {cpuTicks(pid), monotonicSeconds()}; }

TEST(LinuxPeers, BusyChildCpuAgreesWithProcAndPs) {
  // A shell spinning on an empty loop keeps one processor busy until the child is stopped.
  Child busy({"/bin/sh", "-c", "while :; do :; done"});
  ASSERT_GT(busy.pid(), 0);
  auto counters = os::lnx::makeCounters();
  auto processes = os::lnx::makeProcesses();
  int ncpu = logicalCores(*counters);
  // The monitor gets the core count. The percent lambda below divides by ncpu too, so both figures
  // are shares of the whole machine.
  monitor::ProcessMonitor m(*processes, util::systemClock(), ncpu);
  monitor::gpuSample none;
  // /proc is read just before and just after each of the two samples, so the sampled figures
  // lie between those reads however a busy machine delays any of them.
  ProcRead before0 = readNow(busy.pid());
  // The first update gives the baseline. The checks below take p->CPU as covering the stretch
  // between this update and the second one.
  m.update(none);
  ProcRead after0 = readNow(busy.pid());
  ASSERT_GE(before0.ticks, 0);
  ASSERT_GE(after0.ticks, 0);
  // Until the child has run for a fifth of a second of its own, however long that takes here.
  const long long hz = ::sysconf(_SC_CLK_TCK);
  // Waits in steps of 0.05 s, at most 600 of them (30 s), until the child has at least hz / 5
  // ticks of its own, which is 20 ticks when hz is 100.
  for (int i = 0; i < 600 && cpuTicks(busy.pid()) - after0.ticks < hz / 5; ++i) pause(0.05);
  ProcRead before1 = readNow(busy.pid());
  m.update(none);
  ProcRead after1 = readNow(busy.pid());
  ASSERT_GE(before1.ticks - after0.ticks, hz / 5) << "the spinning child never ran";
  auto p = find(m, busy.pid());
  ASSERT_TRUE(p.has_value());
  // Both read the same tick counts; the interval's ends may each fall one tick either way.
  auto percent = [&](long long ticks, double seconds) {
    return double(ticks) / double(hz) / seconds / ncpu * 100;
  };
  // least counts only ticks surely inside the interval, less one, over the longest time it can
  // have taken. most counts every tick that can have fallen in, plus one, over the shortest time.
  // For example, 50 ticks at hz 100 over 0.5 s on 4 cores gives 50 / 100 / 0.5 / 4 * 100 = 25 %.
  double least = percent(before1.ticks - after0.ticks - 1, after1.seconds - before0.seconds);
  double most = percent(after1.ticks - before0.ticks + 1, before1.seconds - after0.seconds);
  EXPECT_GT(least, 0);
  // 1 % of slack on each bound, for rounding in the monitor's own arithmetic.
  EXPECT_GE(p->CPU, least * 0.99) << "the same interval, read from /proc around it";
  EXPECT_LE(p->CPU, most * 1.01) << "the same interval, read from /proc around it";
  // ps, a peer reading the same table, gives the same parent.
  std::string psParent = commandOutput("ps -o ppid= -p " + std::to_string(busy.pid()));
  EXPECT_EQ(p->PPID, uint32_t(std::atol(psParent.c_str()))) << psParent;
  EXPECT_EQ(p->Name, std::filesystem::canonical("/bin/sh").filename().string())
      << "the program file's name, links resolved";
  // The child was started by this test process, so its parent must be this process as well as what
  // ps says.
  EXPECT_EQ(p->PPID, uint32_t(::getpid()));
  EXPECT_EQ(p->Session, os::lnx::sessionOfUid(::getuid()));
}

TEST(LinuxPeers, BusyChildCpuAgreesWithTop) {
  Child busy({"/bin/sh", "-c", "while :; do :; done"});
  ASSERT_GT(busy.pid(), 0);
  auto counters = os::lnx::makeCounters();
  auto processes = os::lnx::makeProcesses();
  int ncpu = logicalCores(*counters);
  monitor::ProcessMonitor m(*processes, util::systemClock(), ncpu);
  monitor::gpuSample none;
  // Lets the child start spinning before the first sample.
  pause(0.2);
  m.update(none);
  // top's second frame covers the second it waited, as our second sample does.
  std::string top = commandOutput("top -b -n 2 -d 1 -p " + std::to_string(busy.pid()));
  m.update(none);
  auto p = find(m, busy.pid());
  ASSERT_TRUE(p.has_value());
  std::istringstream lines(top);
  std::string line, last;
  // Keeps the last row whose first word is the child's pid, which is the row in top's second
  // frame.
  while (std::getline(lines, line)) {
    std::istringstream f(line);
    std::string first;
    f >> first;
    if (first == std::to_string(busy.pid())) last = line;
  }
  ASSERT_FALSE(last.empty()) << top;
  // PID USER PR NI VIRT RES SHR S %CPU ...
  std::istringstream f(last);
  std::string skip;
  double topCpu = -1;
  // Skips the eight columns from PID to S to reach %CPU.
  for (int i = 0; i < 8; ++i) f >> skip;
  f >> topCpu;
  // top gives the child's share of one processor, while p->CPU is a share of all of them, hence
  // the multiplication by ncpu. 20 points covers the two intervals not lining up exactly.
  EXPECT_NEAR(p->CPU * ncpu, topCpu, 20) << last;
}

TEST(LinuxPeers, ChildMemoryAndWritesAgreeWithProcAndPs) {
  // The pid in the name keeps parallel runs from writing the same file.
  std::string file =
      std::filesystem::temp_directory_path() / ("quorvane-io-" + std::to_string(::getpid()));
  // The child fills 64 MiB of memory and keeps it, writes and flushes 8 MiB to the file named in
  // its first argument, then sleeps so it can be inspected.
  Child child({"/usr/bin/python3", "-c",
               "import time,sys\n"
               "b = b'\\x01' * (64 << 20)\n"
               "f = open(sys.argv[1], 'wb'); f.write(b'\\0' * (8 << 20)); f.flush()\n"
               "time.sleep(60)\n",
               file});
  ASSERT_GT(child.pid(), 0);
  auto processes = os::lnx::makeProcesses();
  std::vector<os::procRaw> table;
  std::optional<os::procRaw> me;
  // Up to 100 tries of 0.05 s (5 s) until the table shows the child's 8 MiB written (8 << 20 =
  // 8,388,608 bytes).
  for (int tries = 0; tries < 100 && !(me && me->WriteBytes >= (8u << 20)); ++tries) {
    pause(0.05);
    ASSERT_TRUE(processes->readProcesses(table));
    // Cleared on each pass, so a row from an earlier read is never checked in place of the current
    // table.
    me.reset();
    for (const auto& r : table)
      if (r.PID == uint32_t(child.pid())) me = r;
  }
  ASSERT_TRUE(me.has_value());
  EXPECT_GE(me->WriteBytes, 8u << 20);
  // The 64 MiB buffer is the child's own memory. The private part can be no more than the whole
  // working set.
  EXPECT_GE(me->PrivateWS, 64u << 20);
  EXPECT_LE(me->PrivateWS, me->WorkingSet);
  // rfind at position 0 is a prefix test, so a name such as python3.12 also passes.
  EXPECT_EQ(me->Name.rfind("python3", 0), 0u) << me->Name;
  double psRss =
      std::atof(commandOutput("ps -o rss= -p " + std::to_string(child.pid())).c_str()) * 1024;
  EXPECT_NEAR(double(me->WorkingSet), psRss, 2 << 20) << "ps reports the same resident set";
  // The path comes from the pid together with the creation time. The expected path is the /proc
  // exe link with links resolved.
  std::string path = processes->processPath(me->PID, me->CreateTime);
  EXPECT_EQ(path,
            std::filesystem::canonical("/proc/" + std::to_string(child.pid()) + "/exe").string());
  // The child is stopped before its output file is removed.
  child.stop();
  std::filesystem::remove(file);
}

TEST(LinuxPeers, MemoryAgreesWithFree) {
  auto counters = os::lnx::makeCounters();
  os::CounterReading r;
  counters->read(r);
  // -b prints bytes. The Mem: row holds total, used, free, shared, buff/cache and available, in
  // that order.
  std::string free = commandOutput("free -b");
  std::istringstream lines(free);
  std::string line;
  unsigned long long total = 0, used = 0, freeMem = 0, shared = 0, cache = 0, available = 0;
  while (std::getline(lines, line))
    if (line.rfind("Mem:", 0) == 0)
      sscanf(line.c_str(), "Mem: %llu %llu %llu %llu %llu %llu", &total, &used, &freeMem, &shared,
             &cache, &available);
  // total stays 0 when no Mem: row was found or parsed.
  ASSERT_GT(total, 0u) << free;
  ASSERT_TRUE(r.memoryOk);
  EXPECT_EQ(r.memory.TotalPhys, total);
  // Available memory shifts between the two reads, so it is compared within 64 MiB.
  EXPECT_NEAR(double(r.memory.AvailPhys), double(available), 64.0 * (1 << 20));
  monitor::SystemStats s;
  s.Memory = r.memory;
  // MemoryUsed is checked against total minus available, not against free's used column.
  EXPECT_NEAR(double(s.MemoryUsed()), double(total - available), 64.0 * (1 << 20));
}

TEST(LinuxPeers, DiskFillAgreesWithDf) {
  auto counters = os::lnx::makeCounters();
  auto space = counters->diskSpace("/");
  // -P keeps each volume on one line, and -B1 gives sizes in bytes. The first line is the header.
  std::string df = commandOutput("df -P -B1 /");
  std::istringstream lines(df);
  std::string header, line;
  std::getline(lines, header);
  std::getline(lines, line);
  // %511s leaves room in the 512 bytes for the terminating zero.
  char fs[512];
  unsigned long long blocks = 0, used = 0, available = 0;
  unsigned capacity = 0;
  ASSERT_EQ(sscanf(line.c_str(), "%511s %llu %llu %llu %u%%", fs, &blocks, &used, &available,
                   &capacity),
            5)
      << df;
  ASSERT_TRUE(space.has_value());
  EXPECT_EQ(space->total, blocks);
  // Other programs write meanwhile: within 1 % of the volume.
  const double slack = double(blocks) / 100;
  // df's used column is checked against the total less both the space free to users and the
  // reserved free space.
  EXPECT_NEAR(double(space->total - space->freeForUser - space->reservedFree), double(used), slack);
  EXPECT_NEAR(double(space->freeForUser), double(available), slack);
  // diskFill is a fraction, hence the factor of 100. df rounds up, so 41.2 % shows as 42 there,
  // which is within the 2 points.
  EXPECT_NEAR(monitor::diskFill(*space) * 100, double(capacity), 2.0)
      << "df rounds its percentage up";
}

// Bytes received and sent by all interfaces but loopback, read here with sscanf.
std::pair<unsigned long long, unsigned long long> netTotals() {
  // The two header lines have no ':' and are skipped. Names are padded with blanks on the left,
  // which are trimmed.
  std::ifstream in("/proc/net/dev");
  std::string line;
  unsigned long long rx = 0, tx = 0;
  while (std::getline(in, line)) {
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    name.erase(0, name.find_first_not_of(' '));
    if (name == "lo") continue;
    unsigned long long v[9];
    if (sscanf(line.c_str() + colon + 1, "%llu %llu %llu %llu %llu %llu %llu %llu %llu", &v[0],
               &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8]) == 9) {
      // After the colon, the first number is bytes received and the ninth is bytes sent, the first
      // of the transmit columns.
      rx += v[0];
      tx += v[8];
    }
  }
  return {rx, tx};
}

TEST(LinuxPeers, NetworkAgreesWithProcNetDev) {
  auto counters = os::lnx::makeCounters();
  os::CounterReading r;
  // The counters only grow, so a reading taken between two peer reads must lie between them.
  auto before = netTotals();
  counters->read(r);
  auto after = netTotals();
  unsigned long long rx = 0, tx = 0;
  for (const auto& n : r.interfaces)
    if (!n.loopback) {
      rx += n.receivedBytes.total;
      tx += n.sentBytes.total;
    }
  EXPECT_GE(rx, before.first);
  EXPECT_LE(rx, after.first);
  EXPECT_GE(tx, before.second);
  EXPECT_LE(tx, after.second);

  auto gpu = os::lnx::makeGpu();
  // t0 and s0 are taken before the monitor is made, and t1 and s1 after its update, so the peer's
  // span contains the monitor's.
  auto t0 = netTotals();
  double s0 = monotonicSeconds();
  monitor::SystemMonitor m(*counters, *gpu, util::systemClock());
  pause(0.5);
  monitor::SystemStats s = m.update();
  auto t1 = netTotals();
  double s1 = monotonicSeconds();
  double down = double(t1.first - t0.first) / (s1 - s0);
  EXPECT_GE(s.NetDown, 0);
  // Allows 64 KiB/s plus half the peer's own rate, since other traffic falls into the slightly
  // longer peer span.
  EXPECT_NEAR(s.NetDown, down, 64 * 1024 + down * 0.5);
}

TEST(LinuxPeers, ThisMachineSamplesWithoutOptionalHardware) {
  auto counters = os::lnx::makeCounters();
  auto gpu = os::lnx::makeGpu();
  monitor::SystemMonitor m(*counters, *gpu, util::systemClock());
  pause(0.2);
  monitor::SystemStats s = m.update();
  EXPECT_GE(s.CPU, 0);
  EXPECT_LE(s.CPU, 100);
  EXPECT_GT(s.Memory.TotalPhys, 0u);
  EXPECT_GT(s.MainDiskFree, 0u);
  // MainDiskUsed is a fraction of the main disk, so it lies strictly between 0 and 1 on a disk
  // that is neither empty nor full.
  EXPECT_GT(s.MainDiskUsed, 0);
  EXPECT_LT(s.MainDiskUsed, 1);
  // The machine's processors, also while this thread may run on only one of them (as under
  // taskset): other processes' load is shared out over all of them.
  cpu_set_t mine, one;
  // Saves this thread's allowed processors, then pins the thread to the first of them while the
  // hardware is detected, and puts the mask back afterwards.
  ASSERT_EQ(::sched_getaffinity(0, sizeof mine, &mine), 0);
  CPU_ZERO(&one);
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &mine)) {
      CPU_SET(c, &one);
      break;
    }
  ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
  monitor::Hardware h = monitor::detectHardware(*counters, *gpu);
  ASSERT_EQ(::sched_setaffinity(0, sizeof mine, &mine), 0);
  // The count must be every online processor, not the single one this thread was limited to.
  EXPECT_EQ(h.LogicalCores, std::atoi(commandOutput("getconf _NPROCESSORS_ONLN").c_str()));
  EXPECT_GE(h.PhysicalCores, 1);
  EXPECT_LE(h.PhysicalCores, h.LogicalCores);
  EXPECT_FALSE(h.CPUName.empty());
  EXPECT_EQ(h.RAMBytes, s.Memory.TotalPhys);
  // What this VM lacks must read as absent, not as a crash or a made-up figure.
  if (!std::filesystem::exists("/sys/class/thermal/thermal_zone0") &&
      !std::filesystem::exists("/sys/class/hwmon")) {
    EXPECT_FALSE(s.Thermal.HasTemp);
  }
  // With no GPU found, no GPU counters may be reported.
  if (h.GPUs.empty()) {
    EXPECT_FALSE(s.GPU.countersExist);
  }
}

TEST(LinuxPeers, ProcessesEndingDuringScans) {
  auto processes = os::lnx::makeProcesses();
  std::atomic<bool> done{false};
  // Starts and reaps /bin/true over and over, so processes appear and vanish during the 200 scans.
  // Every row that is returned must still carry a pid and a name.
  std::thread churn([&] {
    while (!done) {
      Child c({"/bin/true"});
      int status;
      // Reaping each child keeps ended children from piling up as zombies.
      if (c.pid() > 0) ::waitpid(c.pid(), &status, 0);
    }
  });
  std::vector<os::procRaw> table;
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(processes->readProcesses(table));
    for (const auto& r : table) {
      ASSERT_GT(r.PID, 0u);
      ASSERT_FALSE(r.Name.empty()) << r.PID;
    }
  }
  // The thread captures done by reference, so it is joined before this scope ends.
  done = true;
  churn.join();
}

// Reads a fresh table and returns the pid's row, or nullopt when the pid is not listed. A failed
// read also fails the test.
std::optional<os::procRaw> entryOf(os::Processes& processes, pid_t pid) {
  std::vector<os::procRaw> table;
  EXPECT_TRUE(processes.readProcesses(table));
  for (const auto& r : table)
    if (r.PID == uint32_t(pid)) return r;
  return std::nullopt;
}

TEST(LinuxPeers, EndedProcessLeavesTheTable) {
  auto processes = os::lnx::makeProcesses();
  Child c({"/bin/sleep", "30"});
  ASSERT_GT(c.pid(), 0);
  pause(0.1);
  ASSERT_TRUE(entryOf(*processes, c.pid()).has_value());
  ASSERT_TRUE(entryOf(*processes, c.pid()).has_value()) << "read again through the files kept open";
  pid_t pid = c.pid();
  c.stop();
  EXPECT_FALSE(entryOf(*processes, pid).has_value());
}

TEST(LinuxPeers, ProcessThatRunsAnotherProgramIsRenamed) {
  auto processes = os::lnx::makeProcesses();
  // The shell sleeps 0.4 s and then replaces itself with sleep in the same process. The reads at
  // 0.1 s and 0.9 s fall on either side of that exec.
  Child c({"/bin/sh", "-c", "read x < /dev/null; sleep 0.4; exec /bin/sleep 30"});
  ASSERT_GT(c.pid(), 0);
  pause(0.1);
  auto before = entryOf(*processes, c.pid());
  ASSERT_TRUE(before.has_value());
  EXPECT_EQ(before->Name, std::filesystem::canonical("/bin/sh").filename().string());
  pause(0.8);
  auto after = entryOf(*processes, c.pid());
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(after->Name, std::filesystem::canonical("/bin/sleep").filename().string());
  // An unchanged creation time shows that the pid still names the same process after the exec.
  EXPECT_EQ(after->CreateTime, before->CreateTime) << "the same process";
}

TEST(LinuxPeers, ProgramNamesWithBlanksAndParentheses) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("quorvane-names-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // Blanks and parentheses also appear inside the parentheses of the stat line, so reading the
  // name must not stop at the first ')' or blank.
  fs::path prog = dir / "sl (ee) p";
  fs::copy_file("/bin/sleep", prog, fs::copy_options::overwrite_existing);
  Child c({prog.string(), "30"});
  ASSERT_GT(c.pid(), 0);
  pause(0.2);
  auto processes = os::lnx::makeProcesses();
  std::vector<os::procRaw> table;
  ASSERT_TRUE(processes->readProcesses(table));
  auto it = std::find_if(table.begin(), table.end(),
                         [&](const auto& r) { return r.PID == uint32_t(c.pid()); });
  ASSERT_NE(it, table.end());
  EXPECT_EQ(it->Name, "sl (ee) p");
  monitor::ProcessDetails details(*processes);
  fs::remove(prog);  // the kernel now calls it "... (deleted)"
  // After the file is removed, the path must still come back as the file's own path, without the
  // kernel's suffix.
  EXPECT_EQ(details.processPath(it->PID, it->CreateTime), prog.string());
  // friendlyName capitalises the first letter: "sl (ee) p" becomes "Sl (ee) p".
  EXPECT_EQ(details.friendlyName(it->Name, prog.string()), "Sl (ee) p");
  c.stop();
  fs::remove_all(dir);
}

}  // namespace
