#include "os/windows/process_control.h"

#include <windows.h>

#include "os/basics.h"
#include "os/windows/factory.h"
#include "os/windows/handle.h"
#include "os/windows/parse/power_throttling.h"
#include "os/windows/process_queries.h"
#include "os/windows/text.h"

namespace os::win {

namespace {

constexpr DWORD kQueryLimited = 0x1000;     // PROCESS_QUERY_LIMITED_INFORMATION
constexpr DWORD kSetAndQuery = 0x1200;      // PROCESS_SET_INFORMATION | the above
constexpr int kProcessPowerThrottling = 4;  // PROCESS_INFORMATION_CLASS

using SetProcessInformationFn = BOOL(WINAPI*)(HANDLE, int, LPVOID, DWORD);

// Looked up at run time: Windows before 8 lacks it, and efficiency mode with it.
SetProcessInformationFn setProcessInformation() {
  static const SetProcessInformationFn fn = [] {
    HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    return kernel ? reinterpret_cast<SetProcessInformationFn>(
                        reinterpret_cast<void*>(::GetProcAddress(kernel, "SetProcessInformation")))
                  : nullptr;
  }();
  return fn;
}

void setEcoQoS(HANDLE process, Efficiency efficiency) {
  auto fn = setProcessInformation();
  if (!fn) return;
  PowerThrottlingState state = throttlingFor(efficiency);
  fn(process, kProcessPowerThrottling, &state, sizeof state);
}

struct ProcessHandle {
  HANDLE h;
  ~ProcessHandle() {
    if (h) ::CloseHandle(h);
  }
};

// The creation time of the process behind the handle (FILETIME units, as the process
// table gives it); 0 when it can't be read.
int64_t creationTime(HANDLE process) {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!::GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
  return int64_t((uint64_t(created.dwHighDateTime) << 32) | created.dwLowDateTime);
}

// Whether the process behind the handle is the one created at createTime; 0 accepts any.
bool sameProcess(HANDLE process, int64_t createTime) {
  return createTime == 0 || creationTime(process) == createTime;
}

// The record is small: a line per changed process.
constexpr DWORD kRecordMax = 1u << 20;

std::string readSmallFile(const std::string& path) {
  UniqueHandle f(::CreateFileW(u16(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!f) return {};
  std::string text;
  char buf[4096];
  DWORD got = 0;
  while (text.size() < kRecordMax && ::ReadFile(f.get(), buf, sizeof buf, &got, nullptr) && got > 0)
    text.append(buf, got);
  return text;
}

// Replaces the file in one step. Not flushed to the disk: the record has to outlive this
// program, not the machine (a restart ends the processes it describes as well), and a
// flush per change would slow every boost down on a busy disk.
bool replaceSmallFile(const std::string& path, const std::string& text) {
  const std::wstring temp = u16(path + ".tmp");
  {
    UniqueHandle f(::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!f) return false;
    DWORD wrote = 0;
    if (!::WriteFile(f.get(), text.data(), DWORD(text.size()), &wrote, nullptr) ||
        wrote != text.size()) {
      f.reset();
      ::DeleteFileW(temp.c_str());
      return false;
    }
  }
  if (!::MoveFileExW(temp.c_str(), u16(path).c_str(), MOVEFILE_REPLACE_EXISTING)) {
    ::DeleteFileW(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace

std::string defaultChangeRecordFolder() {
  const std::string base = localDataBase();
  if (base.empty()) return {};
  const std::string folder = base + "\\Quorvane";
  ::CreateDirectoryW(u16(base).c_str(), nullptr);
  ::CreateDirectoryW(u16(folder).c_str(), nullptr);
  return folder;
}

WindowsProcessControl::WindowsProcessControl(std::string recordFolder)
    : folder_(std::move(recordFolder)) {}

std::string WindowsProcessControl::recordPath() const {
  return folder_ + "\\" + kChangeRecordFile;
}

bool WindowsProcessControl::writeRecord() {
  if (folder_.empty()) return true;
  if (record_.empty()) {
    return ::DeleteFileW(u16(recordPath()).c_str()) || ::GetLastError() == ERROR_FILE_NOT_FOUND;
  }
  return replaceSmallFile(recordPath(), encodeChangeRecord(record_));
}

std::optional<uint32_t> WindowsProcessControl::getPriority(uint32_t pid, int64_t createTime) {
  ProcessHandle p{::OpenProcess(kQueryLimited, FALSE, pid)};
  if (!p.h || !sameProcess(p.h, createTime)) return std::nullopt;
  DWORD cls = ::GetPriorityClass(p.h);
  if (cls == 0) return std::nullopt;
  return uint32_t(cls);
}

bool WindowsProcessControl::setPriority(uint32_t pid, uint32_t priority, Efficiency efficiency,
                                        int64_t createTime) {
  ProcessHandle p{::OpenProcess(kSetAndQuery, FALSE, pid)};
  if (!p.h || !sameProcess(p.h, createTime)) return false;
  const int64_t created = creationTime(p.h);
  std::lock_guard lock(mu_);
  auto known = record_.find(pid);
  if (known != record_.end() && known->second.created != created) {
    record_.erase(known);  // an entry of a process that ended: its pid is another's now
    known = record_.end();
  }
  const bool putBack = efficiency == Efficiency::Default;

  // The record goes to disk before the change: a run that ends in between leaves nothing
  // the next start cannot put back. Without a record, no change.
  const bool recording = !putBack && !folder_.empty();
  const ChangeRecord before = record_;
  if (recording) {
    if (created == 0) return false;
    if (known == record_.end()) {
      const DWORD cls = ::GetPriorityClass(p.h);
      if (cls == 0) return false;
      record_[pid] = ChangedProcess{created, uint32_t(cls), priority};
    } else if (priority != 0) {
      known->second.set = priority;
    }
    if (record_ != before && !writeRecord()) {
      record_ = before;
      return false;
    }
  }

  bool ok = true;
  if (priority != 0) ok = ::SetPriorityClass(p.h, priority) != 0;
  if (ok || putBack) setEcoQoS(p.h, efficiency);

  if (putBack && record_.erase(pid)) {
    writeRecord();
  } else if (recording && !ok && record_ != before) {
    record_ = before;  // nothing changed: nothing to put back
    writeRecord();
  }
  return ok;
}

bool WindowsProcessControl::isRaised(uint32_t saved) {
  return saved == kPriorityHigh || saved == kPriorityRealtime;
}

std::string WindowsProcessControl::raiseRefusedText() {
  return "it runs as administrator – restart Quorvane+ as administrator for that";
}

int WindowsProcessControl::restoreAfterCrash() {
  std::lock_guard lock(mu_);
  if (folder_.empty()) return 0;
  const ChangeRecord left = parseChangeRecord(readSmallFile(recordPath()));
  int restored = 0;
  if (!left.empty()) {
    std::vector<procRaw> table;
    std::vector<LiveProcess> live;
    if (readProcessTable(table))
      for (const procRaw& r : table) live.push_back(LiveProcess{r.PID, r.PPID, r.CreateTime});
    for (const PutBack& b : crashReplay(left, live)) {
      ProcessHandle h{::OpenProcess(kSetAndQuery, FALSE, b.pid)};
      if (!h.h || !sameProcess(h.h, b.created)) continue;
      // Only a class that still shows what this program set goes back; one the user
      // chose since stays.
      bool done = false;
      if (b.set != 0 && ::GetPriorityClass(h.h) == b.set)
        done = ::SetPriorityClass(h.h, b.saved) != 0;
      if (b.recorded) {
        setEcoQoS(h.h, Efficiency::Default);
        done = true;
      }
      if (done) ++restored;
    }
  }
  record_.clear();
  ::DeleteFileW(u16(recordPath()).c_str());
  return restored;
}

// The program runs in the user's own session, also when elevated.
uint32_t WindowsProcessControl::desktopSession() { return 0; }

uint32_t WindowsProcessControl::foregroundPID() {
  HWND window = ::GetForegroundWindow();
  if (!window) return 0;
  DWORD pid = 0;
  ::GetWindowThreadProcessId(window, &pid);
  return pid;
}

std::unique_ptr<ProcessControl> makeProcessControl() {
  return std::make_unique<WindowsProcessControl>(defaultChangeRecordFolder());
}

}  // namespace os::win
