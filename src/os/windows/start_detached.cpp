/*
 * Quotes exe as the first argument, starts it with CreateProcessW and returns the system's error
 * text on failure, otherwise the empty text.
 */
#include "os/windows/start_detached.h"

#include "os/windows/error_text.h"
#include "os/windows/parse/command_line.h"
#include "os/windows/text.h"

namespace os::win {

std::string startDetachedProgram(const std::string& exe, const std::vector<std::string>& args,
                                 DWORD creationFlags) {
  std::vector<std::string> all{exe};
  all.insert(all.end(), args.begin(), args.end());
  std::wstring cmd = u16(joinArgs(all));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // No handle is inherited; the new process outlives this one.
  if (!CreateProcessW(u16(exe).c_str(), cmd.data(), nullptr, nullptr, FALSE, creationFlags, nullptr,
                      nullptr, &si, &pi))
    return systemErrorText(GetLastError());
  // Both handles close at once since the process is never waited for; closing them does not end
  // it.
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return {};
}

}  // namespace os::win
