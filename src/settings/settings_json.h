#pragma once
// The settings file's format: encoding the record in field order and reading a file
// over the defaults. Pure functions; neither ever throws.
#include <string>
#include <string_view>

#include "settings/settings.h"
#include "util/json.h"

namespace app {

// Keys in field order, tables sorted, null for tables and lists never created,
// "routines" left out while there is no routine store.
util::ordered_json toJson(const Settings& s);

// The file's bytes: toJson with two-space indentation and a final newline. Text that is
// not valid UTF-8 is replaced rather than failing the save.
std::string settingsText(const Settings& s);

// Reads a file's text over the defaults. Malformed text (or not an object) gives the
// defaults; a wrong-typed value leaves only that field at its default; unknown keys
// are ignored; the tables that must exist are made empty; the heat limit is kept
// within 70..105.
Settings settingsFromJson(std::string_view text);

// Nesting deeper than this makes the text count as malformed (no valid file comes close).
inline constexpr int kMaxSettingsJsonDepth = 256;

}  // namespace app
