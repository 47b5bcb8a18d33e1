/*
 * Answers questions about this process and the machine, growing wide buffers where a path may pass
 * MAX_PATH. exePath resolves the module file name through finalPath, falling back to the raw name,
 * and finalPath drops the long-path prefix the system adds. Most failures come back as empty text
 * or default values.
 */
#include "os/windows/system_queries.h"

#include <windows.h>

#include "os/windows/handle.h"
#include "os/windows/parse/power_decode.h"
#include "os/windows/text.h"
#include "util/strings.h"

namespace os::win {

namespace {

std::string moduleFileName() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    // A result equal to the buffer size means the name was cut off, so the buffer doubles from
    // MAX_PATH until it reaches at least 32768 units.
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), DWORD(buf.size()));
    if (n == 0) return {};
    if (n < buf.size()) return narrow(std::wstring_view(buf.data(), n));
    if (buf.size() >= 32768) return {};
    buf.resize(buf.size() * 2);
  }
}

std::string stripLongPrefix(std::string p) {
  // \\?\UNC\server\share loses its first eight characters and gets two backslashes back, giving
  // \\server\share; \\?\C:\x becomes C:\x.
  if (util::startsWith(p, "\\\\?\\UNC\\")) return "\\\\" + p.substr(8);
  if (util::startsWith(p, "\\\\?\\")) return p.substr(4);
  return p;
}

}  // namespace

std::string finalPath(const std::string& path) {
  if (path.empty()) return {};
  UniqueHandle file(CreateFileW(u16(path).c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) return {};
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetFinalPathNameByHandleW(file.get(), buf.data(), DWORD(buf.size()),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return {};
    // On a short buffer the result is the size needed, terminating zero included.
    if (n < buf.size()) return stripLongPrefix(narrow(std::wstring_view(buf.data(), n)));
    // A needed size beyond 32768 units plus the 8-character prefix is refused rather than
    // allocated.
    if (n > 32768 + 8) return {};
    buf.resize(n);
  }
}

std::string exePath() {
  const std::string raw = moduleFileName();
  if (raw.empty()) return {};
  std::string resolved = finalPath(raw);
  return resolved.empty() ? raw : resolved;
}

std::string processImagePath(uint32_t pid) {
  UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process) return {};
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = DWORD(buf.size());
    if (QueryFullProcessImageNameW(process.get(), 0, buf.data(), &n))
      return narrow(std::wstring_view(buf.data(), n));
    // Only a too-small buffer leads to a retry with double the size; any other error, or a buffer
    // already at 32768 units, gives the empty text.
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || buf.size() >= 32768) return {};
    buf.resize(buf.size() * 2);
  }
}

int driveType(const std::string& root) {
  if (root.empty()) return 0;
  return int(GetDriveTypeW(u16(root).c_str()));
}

std::string volumeLabel(const std::string& root) {
  if (root.empty()) return {};
  wchar_t label[MAX_PATH + 1] = {};
  if (!GetVolumeInformationW(u16(root).c_str(), label, MAX_PATH + 1, nullptr, nullptr, nullptr,
                             nullptr, 0))
    return {};
  return utf16At(label);
}

PowerStatus powerStatus() {
  SYSTEM_POWER_STATUS s{};
  if (!GetSystemPowerStatus(&s)) return PowerStatus{};
  return decodePowerStatus(s.ACLineStatus, s.BatteryFlag, s.BatteryLifePercent);
}

std::string envText(const wchar_t* name) {
  DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
  if (n == 0) return {};
  std::wstring v(n, L'\0');
  n = GetEnvironmentVariableW(name, v.data(), n);
  // The first call's size includes the terminating zero and the second returns the length without
  // it, so a result not below the buffer size means the value grew.
  if (n >= v.size()) return {};  // changed between the two calls
  v.resize(n);
  return narrow(v);
}

bool isFile(const std::string& path) {
  const DWORD a = GetFileAttributesW(u16(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace os::win
