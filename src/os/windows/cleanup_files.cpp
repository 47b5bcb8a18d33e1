// Windows: the user's temporary folder (GetTempPathW) and Downloads folder, walked with
// FindFirstFileExW on "\\?\" paths; links and junctions are neither entered nor removed.
#include <windows.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "os/windows/text.h"
#include "os/windows/trash.h"

namespace os::win {

namespace {

// Converts FILETIME's 100-nanosecond ticks to Unix seconds: the constant moves the count from the
// FILETIME epoch to the Unix epoch, and 10000000 ticks make one second.
int64_t unixSecondsOf(const FILETIME& ft) {
  const int64_t ticks = (int64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  return (ticks - 116444736000000000LL) / 10000000LL;
}

// Adds the "\\?\" prefix unless it is already there, so the wide file functions accept paths
// longer than MAX_PATH.
std::wstring extended(const std::string& path) {
  std::wstring w = u16(path);
  if (w.rfind(L"\\\\?\\", 0) == 0) return w;
  return L"\\\\?\\" + w;
}

// True only for the entries "." and "..".
bool isDots(const wchar_t* n) { return n[0] == L'.' && (!n[1] || (n[1] == L'.' && !n[2])); }

// Calls onFile for every file below folder (at any depth) and onFolder for every
// subfolder; reparse points are skipped.
void walk(const std::wstring& folder, const std::function<void(const std::wstring&, const WIN32_FIND_DATAW&)>& onFile,
          const std::function<void(const std::wstring&)>& onFolder) {
  // Uses an explicit stack instead of recursion, so deep trees cannot exhaust the call stack; the
  // folder pushed last is listed first.
  std::vector<std::wstring> todo{folder};
  while (!todo.empty()) {
    const std::wstring at = todo.back();
    todo.pop_back();
    WIN32_FIND_DATAW d;
    HANDLE h = FindFirstFileExW((at + L"\\*").c_str(), FindExInfoBasic, &d, FindExSearchNameMatch,
                                nullptr, FIND_FIRST_EX_LARGE_FETCH);
    // A folder that can't be listed is skipped silently.
    if (h == INVALID_HANDLE_VALUE) continue;
    do {
      if (isDots(d.cFileName) || (d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) continue;
      const std::wstring full = at + L"\\" + d.cFileName;
      if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        if (onFolder) onFolder(full);
        todo.push_back(full);
      } else {
        onFile(full, d);
      }
    } while (FindNextFileW(h, &d));
    FindClose(h);
  }
}

int64_t sizeOf(const WIN32_FIND_DATAW& d) {
  return int64_t((uint64_t(d.nFileSizeHigh) << 32) | d.nFileSizeLow);
}

std::string env(const wchar_t* name) {
  wchar_t buf[32768];
  // The function returns the length without the terminator, or the needed size when buf is too
  // small, so n >= 32768 means the value did not fit.
  const DWORD n = GetEnvironmentVariableW(name, buf, 32768);
  if (n == 0 || n >= 32768) return {};
  return narrow(std::wstring_view(buf, n));
}

class WinCleanupFiles final : public CleanupFiles {
 public:
  std::string tempFolder() override {
    wchar_t buf[MAX_PATH + 2];
    const DWORD n = GetTempPathW(MAX_PATH + 2, buf);
    // n > MAX_PATH + 1 means the buffer was too small. Trailing backslashes are then stripped, but
    // never below three characters, so a drive root such as "C:\" keeps its own.
    if (n == 0 || n > MAX_PATH + 1) return {};
    std::wstring w(buf, n);
    while (w.size() > 3 && w.back() == L'\\') w.pop_back();
    return narrow(w);
  }

  std::string downloadsFolder() override {
    const std::string home = env(L"USERPROFILE");
    return home.empty() ? std::string() : home + "\\Downloads";
  }

  FileTally sizeOlderThan(const std::string& folder, int64_t cutoff) override {
    FileTally t;
    walk(extended(folder),
         [&](const std::wstring&, const WIN32_FIND_DATAW& d) {
           // Files written at or after cutoff count as recent and are left out.
           if (unixSecondsOf(d.ftLastWriteTime) >= cutoff) return;
           t.bytes += sizeOf(d);
           ++t.files;
         },
         nullptr);
    return t;
  }

  FileTally removeOlderThan(const std::string& folder, int64_t cutoff) override {
    FileTally t;
    std::vector<std::wstring> folders;
    walk(extended(folder),
         [&](const std::wstring& path, const WIN32_FIND_DATAW& d) {
           if (unixSecondsOf(d.ftLastWriteTime) >= cutoff) return;
           // A file that can't be deleted is neither counted nor reported; only removed files
           // enter the tally.
           if (!DeleteFileW(path.c_str())) return;
           t.bytes += sizeOf(d);
           ++t.files;
         },
         [&](const std::wstring& path) { folders.push_back(path); });
    // Longest paths come first, so a child folder is removed before its parent, which may then be
    // empty.
    std::stable_sort(folders.begin(), folders.end(),
                     [](const std::wstring& a, const std::wstring& b) { return a.size() > b.size(); });
    for (const std::wstring& f : folders) RemoveDirectoryW(f.c_str());  // only empty ones go
    return t;
  }

  std::vector<PlainFile> filesIn(const std::string& folder) override {
    std::vector<PlainFile> out;
    WIN32_FIND_DATAW d;
    HANDLE h = FindFirstFileExW((extended(folder) + L"\\*").c_str(), FindExInfoBasic, &d,
                                FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (h == INVALID_HANDLE_VALUE) return out;
    do {
      // Keeps only plain files lying directly in folder; subfolders and links are left out, and
      // "." and ".." carry the directory attribute.
      if (d.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
      out.push_back({narrow(d.cFileName), sizeOf(d), unixSecondsOf(d.ftLastWriteTime)});
    } while (FindNextFileW(h, &d));
    FindClose(h);
    return out;
  }
};

}  // namespace

std::unique_ptr<CleanupFiles> makeCleanupFiles() { return std::make_unique<WinCleanupFiles>(); }

}  // namespace os::win
