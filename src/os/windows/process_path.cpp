// The program file of a running process, checked against the creation time the caller
// saw so that a reused pid never lends another program's path.
#include <windows.h>

#include "os/windows/handle.h"
#include "os/windows/process_queries.h"
#include "os/windows/text.h"

namespace os::win {

namespace {

constexpr DWORD kImagePathUnits = 1024;

bool createdAt(HANDLE process, int64_t createTime) {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return false;
  return int64_t((uint64_t(created.dwHighDateTime) << 32) | created.dwLowDateTime) == createTime;
}

}  // namespace

std::string processPathIfCreated(uint32_t pid, int64_t createTime) {
  UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process) return {};
  // Unconfirmed is not the same process: a failed time query gives no path either.
  if (createTime != -1 && !createdAt(process.get(), createTime)) return {};
  wchar_t buf[kImagePathUnits];
  DWORD n = kImagePathUnits;
  if (!QueryFullProcessImageNameW(process.get(), 0, buf, &n) || n >= kImagePathUnits) return {};
  return narrow(std::wstring_view(buf, n));
}

}  // namespace os::win
