// The process table: every process with its times, memory and I/O counters from one
// system call.
#include <windows.h>

#include "os/windows/late_bound.h"
#include "os/windows/parse/process_table.h"
#include "os/windows/process_queries.h"

namespace os::win {

// The buffer is read through readProcessTableWith. The lambda runs one query and reports the
// length the system returned along with its status.
bool readProcessTable(std::vector<procRaw>& out) {
  out.clear();
  using Fn = LONG(NTAPI*)(ULONG, PVOID, ULONG, PULONG);
  // Looked up once, on the first call, and kept in a static.
  static const auto query = lateBound<Fn>(L"ntdll.dll", "NtQuerySystemInformation");
  if (!query) return false;
  const auto records = readProcessTableWith([](std::vector<uint8_t>& buf, uint32_t& returned) {
    ULONG len = 0;
    const LONG status = query(kSystemProcessInformation, buf.data(), ULONG(buf.size()), &len);
    returned = len;
    return uint32_t(status);
  });
  out.reserve(records.size());
  for (const ProcessRecord& r : records) {
    // Records that stillRuns rejects are left out.
    if (!stillRuns(r)) continue;
    procRaw p;
    p.PID = r.PID;
    p.PPID = r.PPID;
    p.Name = r.Name;
    p.Session = r.Session;
    p.Threads = r.Threads;
    p.CPUTime = r.CPUTime;
    p.CreateTime = r.CreateTime;
    p.PrivateWS = r.PrivateWS;
    p.WorkingSet = r.WorkingSet;
    p.PrivateUse = r.PrivateUse;
    p.ReadBytes = r.ReadBytes;
    p.WriteBytes = r.WriteBytes;
    p.OtherBytes = r.OtherBytes;
    out.push_back(std::move(p));
  }
  // An empty table counts as a failure.
  return !out.empty();
}

}  // namespace os::win
