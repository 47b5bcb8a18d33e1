// Windows: folders listed with FindFirstFileExW (basic information, large fetches) on
// "\\?\" paths, so that long paths work; reparse points (links, junctions, mounted
// volumes) are neither entered nor counted. Sizes are the listing's file lengths.
#include "os/folders.h"

#include <windows.h>

#include "os/windows/factory.h"
#include "os/windows/text.h"

namespace os::win {

namespace {

// The path in the form that lifts the length limit.
std::wstring longPath(const std::string& path) {
  // A path already in "\\?\" form is kept, and "\\server\share" becomes "\\?\UNC\server\share".
  // Anything else is made absolute first, since "\\?\" paths skip the usual normalization, so
  // "C:\a\..\b" becomes "\\?\C:\b". If GetFullPathNameW fails, the prefix goes on the path as
  // given.
  std::wstring w = u16(path);
  if (w.rfind(L"\\\\?\\", 0) == 0) return w;
  if (w.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + w.substr(2);
  DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
  if (n == 0) return L"\\\\?\\" + w;
  std::wstring full(n, L'\0');
  // The first call returned the size with the terminating null; this one returns the length
  // without it, so the resize drops the null.
  n = GetFullPathNameW(w.c_str(), n, full.data(), nullptr);
  full.resize(n);
  return L"\\\\?\\" + full;
}

// Appends in place, so all names of one listing share one buffer; an empty name or a failed
// conversion appends nothing.
void appendUtf8(std::string& out, const wchar_t* w) {
  const int wn = int(wcslen(w));
  if (wn == 0) return;
  const int n = WideCharToMultiByte(CP_UTF8, 0, w, wn, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return;
  const size_t at = out.size();
  out.resize(at + size_t(n));
  WideCharToMultiByte(CP_UTF8, 0, w, wn, out.data() + at, n, nullptr, nullptr);
}

class WinFolder final : public OpenFolder {
 public:
  explicit WinFolder(std::wstring path) : path_(std::move(path)) {}

  bool list(FolderEntries& out) override {
    out.clear();
    std::wstring pattern = path_;
    if (pattern.empty() || pattern.back() != L'\\') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (h == INVALID_HANDLE_VALUE) return false;
    do {
      const wchar_t* n = data.cFileName;
      if (n[0] == L'.' && (n[1] == 0 || (n[1] == L'.' && n[2] == 0))) continue;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
      // Entries hold an offset and a length into out.names; a name that converted to nothing is
      // dropped, and the buffer is left unchanged.
      const size_t at = out.names.size();
      appendUtf8(out.names, n);
      const auto len = uint32_t(out.names.size() - at);
      if (len == 0) continue;
      // Folders carry no size, and device entries are listed as neither folders nor files.
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        out.folders.push_back({uint32_t(at), len});
      } else if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE)) {
        // The two 32-bit halves make one length: high 1 and low 5 give 4294967301.
        const int64_t size = int64_t((uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
        out.files.push_back({uint32_t(at), len, size});
      }
    } while (FindNextFileW(h, &data));
    FindClose(h);
    return true;
  }

  // Only builds the joined path and checks nothing on disk, so a missing or unreadable child shows
  // up as a failed list().
  ChildOpen openChild(std::string_view name, std::unique_ptr<OpenFolder>& child) override {
    std::wstring p = path_;
    if (p.empty() || p.back() != L'\\') p += L'\\';
    p += u16(name);
    child = std::make_unique<WinFolder>(std::move(p));
    return ChildOpen::opened;
  }

  // A folder is listed by its path: nothing is held between listings.
  void suspend() override {}
  bool resume(OpenFolder&) override { return true; }

 private:
  std::wstring path_;
};

class WinFolders final : public Folders {
 public:
  std::unique_ptr<OpenFolder> openWalk(const std::string& path) override {
    // An embedded NUL would cut the wide path short, so such input is refused along with the empty
    // path.
    if (path.empty() || path.find('\0') != std::string::npos) return nullptr;
    std::wstring p = longPath(path);
    const DWORD a = GetFileAttributesW(p.c_str());
    if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY)) return nullptr;
    return std::make_unique<WinFolder>(std::move(p));
  }

  bool exists(const std::string& path) override {
    if (path.empty() || path.find('\0') != std::string::npos) return false;
    return GetFileAttributesW(longPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  char separator() const override { return '\\'; }
  bool ignoresCase() const override { return true; }
};

}  // namespace

std::unique_ptr<Folders> makeFolders() { return std::make_unique<WinFolders>(); }

}  // namespace os::win
