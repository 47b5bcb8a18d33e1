/*
 * Locates this test executable and the program built beside it, starts copies of this executable
 * with or without waiting, polls for conditions and process exits, and gives tests a scratch
 * folder. Every path comes from selfPath, so the other helpers follow the test executable wherever
 * it runs. TempDir creates its folder when constructed, and removeTree empties and removes it on
 * destruction.
 */
#include "support.h"

#include <atomic>
#include <thread>

#include "os/windows/run_hidden.h"
#include "os/windows/text.h"
#include "util/paths.h"

namespace wintest {

std::string selfPath() {
  wchar_t buf[32768];
  const DWORD n = GetModuleFileNameW(nullptr, buf, 32768);
  return os::win::narrow(std::wstring_view(buf, n));
}

std::string programPath() {
  const std::string self = selfPath();
  // Keeps everything up to and including the last backslash; with no backslash, npos + 1 wraps to
  // 0 and only the file name is left.
  return self.substr(0, self.find_last_of('\\') + 1) + "Quorvane+.exe";
}

os::RunResult runSelf(const std::vector<std::string>& args) {
  os::RunResult r = os::win::runHidden(selfPath(), args);
  if (r.error.find("(error 1359)") != std::string::npos) r = os::win::runHidden(selfPath(), args);
  return r;
}

Child startSelf(const std::wstring& argumentText) {
  const std::wstring app = os::win::u16(selfPath());
  // The quoted path comes first so the child sees its own path as the first argument even with
  // spaces in it; CreateProcessW may write into the command line, so it gets the string's writable
  // buffer.
  std::wstring cmd = L"\"" + app + L"\" " + argumentText;
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  Child c;
  if (CreateProcessW(app.c_str(), cmd.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                     nullptr, &si, &pi)) {
    CloseHandle(pi.hThread);
    c.process.reset(pi.hProcess);
    c.pid = pi.dwProcessId;
  }
  return c;
}

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (condition()) return true;
    // After the deadline the condition is checked once more, so a limit of zero still gives two
    // checks and no sleep.
    if (std::chrono::steady_clock::now() >= end) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

DWORD waitExit(HANDLE process, DWORD limitMs) {
  // A timeout or a failed wait gives ~0 (0xFFFFFFFF) without reading any exit code.
  if (WaitForSingleObject(process, limitMs) != WAIT_OBJECT_0) return ~DWORD(0);
  DWORD code = ~DWORD(0);
  GetExitCodeProcess(process, &code);
  return code;
}

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  wchar_t tmp[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, tmp);
  // Process ids come round again quickly (under Wine especially): the tick count too.
  path_ = os::win::narrow(std::wstring_view(tmp, n)) + "quorvane-test-" +
          std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount64()) + "-" +
          std::to_string(counter++);
  CreateDirectoryW(os::win::u16(path_).c_str(), nullptr);
}

namespace {

// Deletes links themselves, never what they point to.
void removeTree(const std::wstring& dir) {
  WIN32_FIND_DATAW fd;
  HANDLE find = FindFirstFileW((dir + L"\\*").c_str(), &fd);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = fd.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring full = dir + L"\\" + name;
      const bool isDir = fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
      const bool isLink = fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
      if (isDir && !isLink) {
        removeTree(full);
      } else if (isDir) {
        RemoveDirectoryW(full.c_str());
      } else {
        DeleteFileW(full.c_str());
      }
    } while (FindNextFileW(find, &fd));
    FindClose(find);
  }
  RemoveDirectoryW(dir.c_str());
}

}  // namespace

TempDir::~TempDir() { removeTree(os::win::u16(path_)); }

bool fileExists(const std::string& path) {
  return GetFileAttributesW(os::win::u16(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace wintest
