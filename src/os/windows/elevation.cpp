/*
 * Starts programs through the shell's runas verb, which makes Windows ask for consent, and checks
 * membership of the built-in Administrators group. runElevated asks for the process handle so it
 * can wait and read the exit code; runElevatedNoWait asks for no handle and returns at once.
 * isAdmin builds the group's SID and frees it after the check.
 */
#include "os/windows/elevation.h"

#include <windows.h>
#include <shellapi.h>

#include "os/windows/handle.h"
#include "os/windows/text.h"

namespace os::win {

bool runElevated(const std::string& program, const std::string& args, unsigned long timeoutMs) {
  const std::wstring file = u16(program), params = u16(args);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  // No error box of the shell's own (e.g. "cannot find the file"): the caller decides
  // what the user sees.
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"runas";
  info.lpFile = file.c_str();
  info.lpParameters = params.c_str();
  info.nShow = SW_HIDE;
  if (!ShellExecuteExW(&info) || !info.hProcess) return false;
  UniqueHandle process(info.hProcess);
  if (WaitForSingleObject(process.get(), timeoutMs) != WAIT_OBJECT_0) return false;
  // Starts at 1, so a failed GetExitCodeProcess can never count as success.
  DWORD code = 1;
  return GetExitCodeProcess(process.get(), &code) && code == 0;
}

bool runElevatedNoWait(const std::string& program, const std::string& args) {
  const std::wstring file = u16(program), params = u16(args);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"runas";
  info.lpFile = file.c_str();
  info.lpParameters = params.c_str();
  info.nShow = SW_SHOWNORMAL;
  return ShellExecuteExW(&info) != FALSE;
}

bool isAdmin() {
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID admins = nullptr;
  if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0,
                                0, 0, 0, 0, &admins))
    return false;
  BOOL member = FALSE;
  // A null token means the caller's effective token is checked, so an administrator's filtered
  // token gives false.
  const BOOL ok = CheckTokenMembership(nullptr, admins, &member);
  FreeSid(admins);
  return ok && member;
}

}  // namespace os::win
