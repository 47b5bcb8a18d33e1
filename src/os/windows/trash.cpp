// Windows: the Recycle Bin through the shell's own calls, looked up at run time.
#include "os/windows/trash.h"

#include <windows.h>
#include <shellapi.h>

#include "os/windows/late_bound.h"
#include "os/windows/parse/double_null_list.h"
#include "os/windows/text.h"

namespace os::win {

namespace {

using FileOperationFn = int(WINAPI*)(LPSHFILEOPSTRUCTW);
using QueryBinFn = HRESULT(WINAPI*)(LPCWSTR, LPSHQUERYRBINFO);
using EmptyBinFn = HRESULT(WINAPI*)(HWND, LPCWSTR, DWORD);

// FOF_SILENT | FOF_NOCONFIRMATION | FOF_ALLOWUNDO | FOF_NOERRORUI | FOF_WANTNUKEWARNING.
constexpr FILEOP_FLAGS kToRecycleBin = 0x4454;
// SHERB_NOCONFIRMATION | SHERB_NOPROGRESSUI | SHERB_NOSOUND.
constexpr DWORD kEmptyQuietly = 7;
// The shell reads the record's size first: three fields, 24 bytes on 64-bit Windows.
static_assert(sizeof(SHQUERYRBINFO) == 24);

// A value that is unset or does not fit the fixed 32768-unit buffer gives the empty text.
std::string env(const wchar_t* name) {
  wchar_t buf[32768];
  const DWORD n = GetEnvironmentVariableW(name, buf, 32768);
  if (n == 0 || n >= 32768) return {};
  return narrow(std::wstring_view(buf, n));
}

class WinTrash final : public Trash {
 public:
  bool moveToTrash(const std::vector<std::string>& paths) override {
    auto op = lateBound<FileOperationFn>(L"shell32.dll", "SHFileOperationW");
    if (!op) return false;
    std::vector<std::wstring> wide;
    for (const std::string& p : paths) wide.push_back(u16(p));
    // SHFileOperationW reads pFrom as zero-separated names ended by a double zero; an empty result
    // here returns false without calling the shell.
    const std::wstring list = doubleNullList(wide);
    if (list.empty()) return false;
    SHFILEOPSTRUCTW f{};
    f.wFunc = FO_DELETE;
    f.pFrom = list.c_str();
    f.fFlags = kToRecycleBin;
    // A zero return is not enough, since the operation can be cancelled part-way, which sets
    // fAnyOperationsAborted.
    return op(&f) == 0 && !f.fAnyOperationsAborted;
  }

  TrashFigures figures() override {
    auto query = lateBound<QueryBinFn>(L"shell32.dll", "SHQueryRecycleBinW");
    if (!query) return {};
    SHQUERYRBINFO info{};
    info.cbSize = sizeof info;
    // A null root asks about the Recycle Bins of all drives together; a missing entry point or a
    // failed query gives default figures.
    if (FAILED(query(nullptr, &info))) return {};
    return {int64_t(info.i64Size), int64_t(info.i64NumItems)};
  }

  bool empty() override {
    auto emptyBin = lateBound<EmptyBinFn>(L"shell32.dll", "SHEmptyRecycleBinW");
    // A null root empties the bins of all drives.
    return emptyBin && SUCCEEDED(emptyBin(nullptr, nullptr, kEmptyQuietly));
  }

  ProtectedPlaces protectedPlaces() override {
    ProtectedPlaces p;
    p.shortest = 3;
    // Folders from the environment are added only when the variable is set; the recovery and boot
    // folders are fixed to drive C, and the user profile and its AppData go into selves.
    for (const wchar_t* name : {L"WINDIR", L"ProgramFiles", L"ProgramFiles(x86)", L"ProgramData"})
      if (std::string v = env(name); !v.empty()) p.trees.push_back(v);
    p.trees.push_back("c:\\recovery");
    p.trees.push_back("c:\\boot");
    p.fileNames = {"pagefile.sys", "hiberfil.sys", "swapfile.sys", "dumpstack.log.tmp"};
    if (std::string home = env(L"USERPROFILE"); !home.empty()) {
      p.selves.push_back(home);
      p.selves.push_back(home + "\\AppData");
    }
    return p;
  }

  std::optional<std::string> resolveParent(const std::string& path) override {
    // Only the parent folder is resolved, so the item itself need not exist: C:\Link\a.txt, with
    // C:\Link leading to D:\Data, gives D:\Data\a.txt.
    const size_t cut = path.find_last_of('\\');
    if (cut == std::string::npos) return std::nullopt;
    // For C:\a.txt the last backslash is at index 2, so the path comes back as given.
    if (cut <= 2) return path;  // in a drive's root
    const std::wstring parent = L"\\\\?\\" + u16(path.substr(0, cut));
    HANDLE h = CreateFileW(parent.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    wchar_t buf[32768];
    const DWORD n = GetFinalPathNameByHandleW(h, buf, 32768, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(h);
    // If the final path can't be read, the path is kept as given.
    if (n == 0 || n >= 32768) return path;
    std::wstring real(buf, n);
    if (real.rfind(L"\\\\?\\UNC\\", 0) == 0) return std::nullopt;  // a network share
    if (real.rfind(L"\\\\?\\", 0) == 0) real = real.substr(4);
    return narrow(real) + path.substr(cut);
  }
};

}  // namespace

std::unique_ptr<Trash> makeTrash() { return std::make_unique<WinTrash>(); }

}  // namespace os::win
