// Windows: the copy in %LOCALAPPDATA%\Programs\Quorvane+, removable drives by letter, and
// the Start menu and desktop shortcuts made by PowerShell.
#include <windows.h>

#include <filesystem>

#include "os/windows/error_text.h"
#include "os/windows/factory.h"
#include "os/windows/handle.h"
#include "os/windows/parse/drive_root.h"
#include "os/windows/parse/shortcut_script.h"
#include "os/windows/system_queries.h"
#include "os/windows/text.h"
#include "util/paths.h"

namespace os::win {

namespace {

// PowerShell by its full path in the system folder: a bare name would run a planted
// "powershell.exe" from the folder of a downloaded program.
std::string powerShellPath() {
  // Empty when the system folder can't be read or would not fit, in which case makeShortcuts does
  // nothing.
  wchar_t buf[MAX_PATH];
  UINT n = GetSystemDirectoryW(buf, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return {};
  return narrow(std::wstring_view(buf, n)) + "\\WindowsPowerShell\\v1.0\\powershell.exe";
}

class WinInstall final : public Install {
 public:
  explicit WinInstall(Programs& programs) : programs_(programs) {}

  std::string programFileName() override { return "Quorvane+.exe"; }
  std::string installDir() override {
    // An empty envText result gives an empty install folder rather than a relative one.
    std::string local = envText(L"LOCALAPPDATA");
    return local.empty() ? std::string() : local + "\\Programs\\Quorvane+";
  }
  bool driveLetters() override { return true; }
  std::string driveRootOf(const std::string& path) override { return driveRootOfPath(path); }
  std::vector<std::string> stickRoots() override {
    std::vector<std::string> roots;
    DWORD bits = GetLogicalDrives();
    for (int i = 0; i < 26; ++i)
      if (bits & (DWORD(1) << i)) roots.push_back(std::string(1, char('A' + i)) + ":\\");
    return roots;
  }
  bool rootPresent(const std::string& root) override {
    // Any attributes at all, whether of a file or a folder, count as present.
    return GetFileAttributesW(u16(root).c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  bool fileExists(const std::string& path) override {
    return GetFileAttributesW(u16(path).c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  std::string makeFolders(const std::string& path) override {
    std::error_code ec;
    std::filesystem::create_directories(util::fsPath(path), ec);
    // create_directories reports no error for folders that already exist. The attribute check then
    // turns a path that is still not a folder into the system's path-not-found text. Empty text
    // means success.
    if (ec) return ec.message();
    DWORD a = GetFileAttributesW(u16(path).c_str());
    if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY))
      return systemErrorText(ERROR_PATH_NOT_FOUND);
    return {};
  }
  std::string copyFlushed(const std::string& from, const std::string& to) override {
    // The source stays open to readers and deleters; the target is truncated or created, and it is
    // opened with no sharing.
    UniqueHandle in(CreateFileW(u16(from).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!in) return systemErrorText(GetLastError());
    UniqueHandle out(CreateFileW(u16(to).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out) return systemErrorText(GetLastError());
    auto fail = [&](DWORD err) {
      // The target must be closed before deletion, since it was opened without delete sharing and
      // DeleteFileW would fail while it is open.
      out.reset();
      DeleteFileW(u16(to).c_str());
      return systemErrorText(err);
    };
    std::string buf(1u << 20, '\0');
    for (;;) {
      DWORD got = 0;
      if (!ReadFile(in.get(), buf.data(), DWORD(buf.size()), &got, nullptr)) return fail(GetLastError());
      if (got == 0) break;
      // WriteFile may take fewer bytes than offered, so writing repeats until the whole chunk is
      // out.
      for (DWORD done = 0; done < got;) {
        DWORD put = 0;
        if (!WriteFile(out.get(), buf.data() + done, got - done, &put, nullptr)) return fail(GetLastError());
        done += put;
      }
    }
    // Flushed so the data is on disk before success is reported.
    if (!FlushFileBuffers(out.get())) return fail(GetLastError());
    // Closed by hand rather than by UniqueHandle, whose reset ignores CloseHandle's result, so a
    // failed close is reported and the copy is removed.
    HANDLE h = out.release();
    if (!CloseHandle(h)) {
      DWORD err = GetLastError();
      DeleteFileW(u16(to).c_str());
      return systemErrorText(err);
    }
    return {};
  }
  std::string replace(const std::string& from, const std::string& to) override {
    // MOVEFILE_WRITE_THROUGH makes the call return only once the move is on disk; empty text means
    // success.
    if (MoveFileExW(u16(from).c_str(), u16(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return {};
    return systemErrorText(GetLastError());
  }
  // A failed deletion is ignored.
  void removeFile(const std::string& path) override { DeleteFileW(u16(path).c_str()); }
  void makeShortcuts(const std::string& exePath, std::string_view, const std::string&) override {
    const std::string ps = powerShellPath();
    if (ps.empty()) return;
    // The script gets the program's path and the folder it sits in.
    const std::string folder = util::pathText(util::fsPath(exePath).parent_path());
    // Waits for PowerShell; what it says and how it ends are ignored.
    programs_.runHidden(ps, powerShellArgs(shortcutScript(exePath, folder)));
  }

 private:
  Programs& programs_;
};

}  // namespace

std::unique_ptr<Install> makeInstall(Programs& programs) { return std::make_unique<WinInstall>(programs); }

}  // namespace os::win
