#pragma once
// The process table and the details of a process's program file. The table is read in
// one pass with raw counters; rates, pid-reuse checks and caches live in the monitor.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace os {

// One process as the system reports it. A process that ended is never listed, even while
// it is not reaped yet (Linux) or a handle still holds it (Windows): it runs nothing.
struct procRaw {
  uint32_t PID = 0;
  uint32_t PPID = 0;         // the process it was started from
  std::string Name;          // the program's file name, e.g. "ollama.exe" or "firefox-esr"
  uint32_t Session = 0;      // 0 for services and system accounts
  uint32_t Threads = 0;
  uint64_t CPUTime = 0;      // user + kernel time, 100-nanosecond units
  int64_t CreateTime = 0;    // 100-nanosecond units; with PID it names one process
  uint64_t PrivateWS = 0;    // private resident bytes
  uint64_t WorkingSet = 0;   // resident bytes
  uint64_t PrivateUse = 0;   // private committed bytes
  uint64_t ReadBytes = 0;    // bytes read in all I/O since start
  uint64_t WriteBytes = 0;   // bytes written in all I/O since start
  uint64_t OtherBytes = 0;   // bytes of other I/O since start
};

class Processes {
 public:
  virtual ~Processes() = default;
  // Every process in one pass; false (and out empty) when the table can't be read.
  // out's storage is reused from call to call.
  virtual bool readProcesses(std::vector<procRaw>& out) = 0;
  // The full path of the process's program file, or empty. createTime -1 means the
  // caller does not know it; otherwise a process with another creation time is not it.
  virtual std::string processPath(uint32_t pid, int64_t createTime) = 0;
  // One descriptive field of the program file ("FileDescription", "CompanyName"), or empty.
  virtual std::string versionString(const std::string& path, const std::string& field) = 0;
  // The program's icon as PNG bytes; none when it has no usable one.
  virtual std::optional<std::string> iconPNG(const std::string& path) = 0;
  // Whether program file names carry an extension that is not part of the name
  // ("chrome.exe"); on Linux a dot belongs to the name ("python3.11").
  virtual bool namesHaveExtensions() const = 0;
};

}  // namespace os
