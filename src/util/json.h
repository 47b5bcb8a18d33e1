#pragma once
// JSON for the program: nlohmann::json, with the one rule every reply follows:
// "<", ">" and "&" inside strings are written as \u003c, \u003e and \u0026.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace util {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// Compact JSON text with <, > and & escaped; invalid UTF-8 is replaced, never thrown.
std::string toJsonText(const json& v);
std::string toJsonText(const ordered_json& v);

// Parses text from outside; a discarded value when it is malformed or nests arrays and
// objects deeper than maxDepth (stopped there, so deep text costs no more than that).
json parseJsonBounded(std::string_view text, int maxDepth);

// Replaces <, > and & in already-encoded JSON text. Those bytes can only occur inside
// strings in JSON text, so replacing them everywhere is exact.
std::string escapeHtmlInJson(std::string text);

}  // namespace util
