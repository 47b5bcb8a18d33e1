/*
 * Builds, in the order to try them, the language blocks and VerQueryValueW sub-block paths for a
 * version string, and decides whether an answer counts. The translation table's entries come
 * first, each written as hex language and code page, followed by the fixed fallbacks.
 */
#include "os/windows/parse/version_info.h"

#include <cstdio>

#include "os/windows/parse/utf16_text.h"
#include "util/strings.h"

namespace os::win {
namespace {

constexpr size_t kMaxTranslations = 8;
constexpr const char* kFallbackLanguages[] = {"040904b0", "040904e4", "000004b0"};

}  // namespace

std::vector<std::string> versionLanguages(ByteSpan translation) {
  std::vector<std::string> out;
  if (translation.size() >= 4) {
    for (size_t i = 0; i < kMaxTranslations && fits(translation, i * 4, 4); ++i) {
      // Eight hex digits plus the terminating zero. Language 0x0409 with code page 0x04B0 gives
      // "040904b0".
      char text[9];
      std::snprintf(text, sizeof text, "%04x%04x", unsigned(u16At(translation, i * 4)),
                    unsigned(u16At(translation, i * 4 + 2)));
      out.emplace_back(text);
    }
  }
  for (const char* lang : kFallbackLanguages) out.emplace_back(lang);
  return out;
}

std::vector<std::string> versionStringQueries(ByteSpan translation, std::string_view field) {
  std::vector<std::string> out;
  for (const auto& lang : versionLanguages(translation))
    out.push_back("\\StringFileInfo\\" + lang + "\\" + std::string(field));
  return out;
}

std::optional<std::string> versionStringAnswer(const char16_t* units, uint32_t length) {
  // The length counts the terminating zero, so a length of 1 is an empty string.
  if (units == nullptr || length <= 1) return std::nullopt;
  std::string text = utf16ToUtf8(units, length, true);
  for (char c : text)
    if (!util::isSpace(c)) return text;
  return std::nullopt;
}

}  // namespace os::win
