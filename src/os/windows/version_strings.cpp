// Strings of a program file's version resource, tried in the file's own languages and
// then in the usual English ones.
#include <windows.h>

#include <vector>

#include "os/windows/parse/version_info.h"
#include "os/windows/process_queries.h"
#include "os/windows/text.h"

namespace os::win {

std::string versionString(const std::string& path, const std::string& field) {
  if (path.empty()) return {};
  const std::wstring file = u16(path);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
  if (!versionInfoSizeOk(size)) return {};
  // uint64_t elements align the block to 8 bytes; the size is rounded up, so 1001 bytes gives 126
  // elements.
  std::vector<uint64_t> block((size + 7) / 8);
  if (!GetFileVersionInfoW(file.c_str(), 0, size, block.data())) return {};

  ByteSpan translation;
  void* value = nullptr;
  UINT len = 0;
  // Without a translation table the span stays empty and versionStringQueries is still called with
  // it.
  if (VerQueryValueW(block.data(), reinterpret_cast<const wchar_t*>(kTranslationQuery), &value, &len) &&
      value)
    translation = ByteSpan(static_cast<const uint8_t*>(value), len);

  for (const std::string& query : versionStringQueries(translation, field)) {
    value = nullptr;
    len = 0;
    // A query the resource lacks is skipped; the first one that yields an answer is returned.
    if (!VerQueryValueW(block.data(), u16(query).c_str(), &value, &len) || !value) continue;
    if (auto text = versionStringAnswer(static_cast<const char16_t*>(value), len)) return *text;
  }
  return {};
}

}  // namespace os::win
