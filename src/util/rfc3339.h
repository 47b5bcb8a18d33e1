#pragma once
// RFC 3339 date-times ("2026-12-16T21:58:00Z"), the form times take in JSON files.
#include <optional>
#include <string>
#include <string_view>

#include "util/clock.h"

namespace util {

// UTC with a "Z"; fractional seconds only when there are any, trailing zeros dropped.
std::string rfc3339Text(WallTime t);

// Accepts "T"/"t", "Z"/"z" or a "+hh:mm"/"-hh:mm" offset and up to nine fraction digits
// (further digits are cut). None for anything malformed or out of WallTime's range.
std::optional<WallTime> parseRfc3339(std::string_view text);

}  // namespace util
