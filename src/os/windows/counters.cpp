// Windows: the machine-wide readings. Disk, drive, network, temperature and
// performance-limit figures come from the shared PDH query; processor times, memory,
// power and disk space from their own calls.
#include <windows.h>

#include <bit>
#include <cstdlib>

#include "os/counters.h"
#include "os/windows/factory.h"
#include "os/windows/late_bound.h"
#include "os/windows/parse/hardware_text.h"
#include "os/windows/parse/pdh_instances.h"
#include "os/windows/parse/processor_cores.h"
#include "os/windows/pdh_query.h"
#include "os/windows/reg.h"
#include "os/windows/system_queries.h"
#include "os/windows/text.h"

namespace os::win {
namespace {

// Joins the two 32-bit halves into one 100-nanosecond count: a high part of 1 and a low part of 5
// give 4294967301.
uint64_t fileTimeValue(const FILETIME& t) {
  return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

// On failure it returns the default CpuTimes with ok left false, so callers can tell a failed read
// from a zero reading.
CpuTimes systemTimes() {
  FILETIME idle{}, kernel{}, user{};
  CpuTimes t;
  if (!GetSystemTimes(&idle, &kernel, &user)) return t;
  t.ok = true;
  t.idle = fileTimeValue(idle);
  t.total = fileTimeValue(kernel) + fileTimeValue(user);  // kernel time includes idle time
  return t;
}

// Copies each field into the program's own struct. Length is set to 64 to match the system
// struct's size. On failure, false is returned and out is left untouched.
bool memoryStatus(memoryStatusEx& out) {
  MEMORYSTATUSEX m{};
  m.dwLength = sizeof m;  // 64
  if (!GlobalMemoryStatusEx(&m)) return false;
  out.Length = 64;
  out.MemoryLoad = m.dwMemoryLoad;
  out.TotalPhys = m.ullTotalPhys;
  out.AvailPhys = m.ullAvailPhys;
  out.TotalPageFile = m.ullTotalPageFile;
  out.AvailPageFile = m.ullAvailPageFile;
  out.TotalVirtual = m.ullTotalVirtual;
  out.AvailVirtual = m.ullAvailVirtual;
  out.AvailExtendedVirtual = m.ullAvailExtendedVirtual;
  return true;
}

// Counts the bits of the process affinity mask, so processors this process may not run on are left
// out: mask 0b1011 gives 3. A failed call or an empty mask falls back to the system's total
// processor count.
int logicalProcessors() {
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0)
    return std::popcount(uint64_t(process));
  SYSTEM_INFO si{};
  GetSystemInfo(&si);
  return int(si.dwNumberOfProcessors);
}

// One record per physical core; none when the system can't say.
std::optional<int> physicalCoreCount() {
  using Fn = BOOL(WINAPI*)(LOGICAL_PROCESSOR_RELATIONSHIP, PSYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX,
                           PDWORD);
  // Looked up once for the whole process; null when kernel32 lacks the function, and then no core
  // count is given.
  static const auto query = lateBound<Fn>(L"kernel32.dll", "GetLogicalProcessorInformationEx");
  if (!query) return std::nullopt;
  const auto relation = LOGICAL_PROCESSOR_RELATIONSHIP(kRelationProcessorCore);
  DWORD size = 0;
  // This first call, made with no buffer, only learns the size the records need.
  query(relation, nullptr, &size);
  if (!processorInfoSizeOk(size)) return std::nullopt;
  // Rounds up to whole 8-byte words, so the buffer is aligned for the records: 100 bytes become 13
  // words, which is 104 bytes.
  std::vector<uint64_t> buf((size + 7) / 8);  // the records hold 8-byte fields
  DWORD len = size;
  if (!query(relation, reinterpret_cast<PSYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX>(buf.data()),
             &len))
    return std::nullopt;
  // Keeps the parsed span within the bytes first measured, which the buffer is known to hold.
  if (len > size) len = size;
  const int n = countProcessorRecords(ByteSpan(reinterpret_cast<const uint8_t*>(buf.data()), len));
  // A count of zero or below is reported as unknown, not as zero cores.
  if (n <= 0) return std::nullopt;
  return n;
}

// Returns empty when the variable is unset or empty, or holds 256 or more characters; in that last
// case n is the size it would need, not a length read.
std::string environment(const wchar_t* name) {
  wchar_t buf[256];
  const DWORD n = GetEnvironmentVariableW(name, buf, 256);
  if (n == 0 || n >= 256) return {};
  return narrow(std::wstring_view(buf, n));
}

// Registers its counters once, in the constructor. Each read collects the shared query and then
// sorts the values into disk, drive, interface, temperature and limit fields of the reading.
class WinCounters final : public Counters {
 public:
  // Without a query every counter id stays 0, and only processor times and memory are read.
  explicit WinCounters(std::shared_ptr<PdhQuery> query) : query_(std::move(query)) {
    if (!query_) return;
    diskR_ = query_->add("\\PhysicalDisk(_Total)\\Disk Read Bytes/sec");
    diskW_ = query_->add("\\PhysicalDisk(_Total)\\Disk Write Bytes/sec");
    diskIdl_ = query_->add("\\PhysicalDisk(_Total)\\% Idle Time");
    ldR_ = query_->add("\\LogicalDisk(*)\\Disk Read Bytes/sec");
    ldW_ = query_->add("\\LogicalDisk(*)\\Disk Write Bytes/sec");
    netIn_ = query_->add("\\Network Interface(*)\\Bytes Received/sec");
    netOut_ = query_->add("\\Network Interface(*)\\Bytes Sent/sec");
    thermHP_ = query_->add("\\Thermal Zone Information(*)\\High Precision Temperature");
    therm_ = query_->add("\\Thermal Zone Information(*)\\Temperature");
    perfCap_ = query_->add("\\Processor Information(_Total)\\% Performance Limit");
  }

  // Processor times and memory are filled on every call; the query's fields are filled only when a
  // query exists.
  void read(CounterReading& out) override {
    out.cpu = systemTimes();
    out.memoryOk = memoryStatus(out.memory);
    if (query_) readQuery(out);
  }

  PowerStatus powerStatus() override { return win::powerStatus(); }

  // The first figure is the space free to the calling user, which can be less than the volume's
  // free space.
  std::optional<DiskSpace> diskSpace(const std::string& root) override {
    ULARGE_INTEGER freeForCaller{}, total{};
    if (!GetDiskFreeSpaceExW(u16(root).c_str(), &freeForCaller, &total, nullptr))
      return std::nullopt;
    return DiskSpace{freeForCaller.QuadPart, total.QuadPart};
  }

  std::string systemDrive() override { return systemDriveFrom(environment(L"SystemDrive")); }
  // Appends a backslash to whatever systemDrive gives, so "C:" becomes "C:\".
  std::string systemRoot() override { return systemDrive() + "\\"; }

  // A missing registry value gives an empty string, not a failure.
  HardwareFacts hardwareFacts() override {
    HardwareFacts f;
    f.cpuName = regString(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0",
                          "ProcessorNameString")
                    .value_or("");
    f.buildText = regString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                            "CurrentBuildNumber")
                      .value_or("");
    f.logicalCores = logicalProcessors();
    f.physicalCores = physicalCoreCount();
    return f;
  }

  // Milliseconds since the system started, or none where GetTickCount64 isn't exported.
  std::optional<util::Millis> uptime() override {
    static const auto tickCount64 =
        lateBound<ULONGLONG(WINAPI*)()>(L"kernel32.dll", "GetTickCount64");
    if (!tickCount64) return std::nullopt;
    return util::Millis(int64_t(tickCount64()));
  }

 private:
  // Collects once, passing seen_, before any value below is read.
  void readQuery(CounterReading& out) {
    query_->collectFor(seen_);

    auto read = query_->value(diskR_), written = query_->value(diskW_);
    // The _Total disk entry is added only when at least one direction has a value; a missing
    // direction stays unset.
    if (read || written) {
      DiskMeter d;
      d.name = "_Total";
      if (read) d.readBytes = Meter::perSecond(*read);
      if (written) d.writeBytes = Meter::perSecond(*written);
      out.disks.push_back(std::move(d));
    }
    out.diskIdlePercent = query_->value(diskIdl_);

    // Instances that driveKeyFromInstance gives no key for are skipped. Read and write figures for
    // the same key merge into one entry through drive().
    for (const auto& [name, v] : query_->values(ldR_))
      if (auto key = driveKeyFromInstance(name)) drive(out, *key).readBytes = Meter::perSecond(v);
    for (const auto& [name, v] : query_->values(ldW_))
      if (auto key = driveKeyFromInstance(name)) drive(out, *key).writeBytes = Meter::perSecond(v);

    // Received and sent figures for one instance name share one entry.
    for (const auto& [name, v] : query_->values(netIn_))
      netInterface(out, name).receivedBytes = Meter::perSecond(v);
    for (const auto& [name, v] : query_->values(netOut_))
      netInterface(out, name).sentBytes = Meter::perSecond(v);

    // High-precision readings, converted from tenths of a kelvin, go to tempsC. Plain kelvin
    // readings are kept apart as the fallback list.
    for (const auto& [name, v] : query_->values(thermHP_))
      out.tempsC.push_back(celsiusFromTenthKelvin(v));
    for (const auto& [name, v] : query_->values(therm_))
      out.fallbackTempsC.push_back(celsiusFromKelvin(v));

    out.perfLimitPercent = query_->value(perfCap_);
  }

  // Searches by key so that each drive appears once, creating the entry on first sight. The
  // reference is used at once, before another call can grow the vector and move it.
  static DriveMeter& drive(CounterReading& out, const std::string& key) {
    for (DriveMeter& d : out.drives)
      if (d.key == key) return d;
    out.drives.emplace_back();
    out.drives.back().key = key;
    return out.drives.back();
  }

  // The same find-or-add as drive(); the loopback flag is worked out once, when the entry is made.
  static InterfaceMeter& netInterface(CounterReading& out, const std::string& name) {
    for (InterfaceMeter& n : out.interfaces)
      if (n.name == name) return n;
    out.interfaces.emplace_back();
    InterfaceMeter& n = out.interfaces.back();
    n.name = name;
    n.loopback = isLoopbackInstance(name);
    return n;
  }

  std::shared_ptr<PdhQuery> query_;
  // Kept across reads and handed to collectFor on each one.
  uint64_t seen_ = 0;
  pdhCounter diskR_ = 0, diskW_ = 0, diskIdl_ = 0, ldR_ = 0, ldW_ = 0, netIn_ = 0, netOut_ = 0,
             thermHP_ = 0, therm_ = 0, perfCap_ = 0;
};

}  // namespace

// A null query is accepted; the result then reads only processor times and memory.
std::unique_ptr<Counters> makeCounters(std::shared_ptr<PdhQuery> query) {
  return std::make_unique<WinCounters>(std::move(query));
}

}  // namespace os::win
