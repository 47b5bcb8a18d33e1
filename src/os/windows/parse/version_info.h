#pragma once
// Which strings of a program's version resource are asked for, and in which
// order, and which answers count.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/windows/parse/le_bytes.h"

namespace os::win {

// GetFileVersionInfoSizeW answers outside 1..4,194,303 bytes are not read.
inline constexpr uint32_t kMaxVersionInfoSize = 4194303;
inline bool versionInfoSizeOk(uint32_t size) { return size >= 1 && size <= kMaxVersionInfoSize; }

inline constexpr char16_t kTranslationQuery[] = u"\\VarFileInfo\\Translation";

// The language blocks to try, in order: the entries of the translation table (the
// bytes VerQueryValueW returned for "\VarFileInfo\Translation", pairs of u16
// language id and u16 code page; used only when at least 4 bytes came back, at
// most 8 entries, each "%04x%04x"), then always "040904b0", "040904e4" and
// "000004b0". Repeats are kept: they cost a lookup, not a wrong answer.
std::vector<std::string> versionLanguages(ByteSpan translation);

// The sub-block paths to pass to VerQueryValueW for one field, in the order of
// versionLanguages: "\StringFileInfo\040904b0\FileDescription" and so on.
std::vector<std::string> versionStringQueries(ByteSpan translation, std::string_view field);

// One VerQueryValueW answer for a string: the text at units, length in UTF-16
// units as reported (it counts the terminating zero). Accepted when more than one
// unit came back and the text, trimmed of white space, is not empty; the text is
// returned as found (up to its first zero unit).
std::optional<std::string> versionStringAnswer(const char16_t* units, uint32_t length);

}  // namespace os::win
