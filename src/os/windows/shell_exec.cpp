/*
 * Passes targets to ShellExecuteW with the open verb, and reveals items by starting Explorer with
 * the line from revealCommandLine, doing nothing when that line is empty.
 */
#include "os/windows/shell_exec.h"

#include <windows.h>
#include <shellapi.h>

#include "os/windows/parse/reveal_command.h"
#include "os/windows/text.h"

namespace os::win {

void shellOpen(const std::string& target) {
  ShellExecuteW(nullptr, L"open", u16(target).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void revealInExplorer(const std::string& path) {
  const std::string line = revealCommandLine(path);
  if (line.empty()) return;
  // Named by its full path, so no explorer.exe in the current folder is picked up.
  wchar_t dir[MAX_PATH];
  const UINT n = GetWindowsDirectoryW(dir, MAX_PATH);
  // Zero is a failed call and MAX_PATH or more is a folder name that did not fit; either way
  // nothing is started.
  if (n == 0 || n >= MAX_PATH) return;
  const std::wstring app = std::wstring(dir, n) + L"\\explorer.exe";
  std::wstring cmd = u16(line);
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  if (CreateProcessW(app.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
}

}  // namespace os::win
