// Windows: secure random bytes, the data folders, durable file writes and the texts.
#include "os/basics.h"
#include "os/windows/dpi.h"

#include <windows.h>
#include <bcrypt.h>
#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>

#include <climits>

#include "os/windows/handle.h"
#include "os/windows/system_queries.h"
#include "os/windows/text.h"

namespace os {

bool secureRandom(void* buf, size_t n) {
  auto* p = static_cast<unsigned char*>(buf);
  while (n > 0) {
    const ULONG chunk = n > ULONG_MAX ? ULONG_MAX : ULONG(n);
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, p, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) return false;
    p += chunk;
    n -= chunk;
  }
  return true;
}

namespace {

std::string knownFolder(const KNOWNFOLDERID& id) {
  PWSTR p = nullptr;
  std::string out;
  if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &p))) out = win::utf16At(p);
  CoTaskMemFree(p);
  return out;
}

}  // namespace

std::string roamingDataBase() {
  std::string d = win::envText(L"APPDATA");
  if (d.empty()) d = knownFolder(FOLDERID_RoamingAppData);
  return d;
}

std::string localDataBase() {
  std::string d = win::envText(L"LOCALAPPDATA");
  if (d.empty()) d = roamingDataBase();
  return d;
}

bool writeFileSynced(const std::string& path, std::string_view bytes) {
  win::UniqueHandle f(CreateFileW(win::u16(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!f) return false;
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const DWORD chunk = left > (1u << 30) ? (1u << 30) : DWORD(left);
    DWORD wrote = 0;
    if (!WriteFile(f.get(), p, chunk, &wrote, nullptr) || wrote == 0) return false;
    p += wrote;
    left -= wrote;
  }
  if (!FlushFileBuffers(f.get())) return false;
  // Closing can still fail on a network drive; the data would then be lost.
  return CloseHandle(f.release()) != FALSE;
}

bool writeFreshFile(const std::string& path, std::string_view bytes) {
  const std::wstring wide = win::u16(path);
  // Deleting first takes away an old file and a planted link (the link itself);
  // CREATE_NEW then refuses anything that appears in between.
  if (!DeleteFileW(wide.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) return false;
  win::UniqueHandle f(CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!f) return false;
  bool ok = true;
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (ok && left > 0) {
    const DWORD chunk = left > (1u << 30) ? (1u << 30) : DWORD(left);
    DWORD wrote = 0;
    if (!WriteFile(f.get(), p, chunk, &wrote, nullptr) || wrote == 0) ok = false;
    p += wrote;
    left -= wrote;
  }
  if (ok && !FlushFileBuffers(f.get())) ok = false;
  if (CloseHandle(f.release()) == FALSE) ok = false;
  if (!ok) DeleteFileW(wide.c_str());
  return ok;
}

bool replaceFile(const std::string& from, const std::string& to) {
  return MoveFileExW(win::u16(from).c_str(), win::u16(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

const Terms& terms() {
  static const Terms t{"Windows",        "Recycle Bin", "File Explorer", "Windows Firewall", "the Start menu",
                       "OneDrive, Widgets, Phone Link"};
  return t;
}

// The C runtime's argv is in the ANSI code page, which can't hold every file name;
// the wide command line can.
std::vector<std::string> commandLineArgs(int argc, char** argv) {
  std::vector<std::string> args;
  int n = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &n);
  if (wide) {
    for (int i = 1; i < n; ++i) args.push_back(win::utf16At(wide[i]));
    LocalFree(wide);
    return args;
  }
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

// Windows scales the windows it draws for us to each monitor's DPI.
void prepareProcess() { win::enablePerMonitorDpi(); }

const char* platformName() { return "windows"; }

bool canRestartElevated() { return true; }

}  // namespace os
