/*
 * Wraps nlohmann::json. parseJsonBounded limits nesting through the parser callback, and both
 * toJsonText overloads dump compact text, then pass it through escapeHtmlInJson.
 */
#include "util/json.h"

namespace util {

namespace {
struct TooDeep {};
}  // namespace

json parseJsonBounded(std::string_view text, int maxDepth) {
  // Throwing is what ends the parse at once; a false return would only drop that value while
  // parsing went on. The catch below turns the throw into a discarded value.
  auto guard = [maxDepth](int depth, json::parse_event_t ev, json&) {
    if ((ev == json::parse_event_t::object_start || ev == json::parse_event_t::array_start) &&
        depth >= maxDepth)
      throw TooDeep{};
    return true;
  };
  try {
    return json::parse(text.begin(), text.end(), guard, /*allow_exceptions=*/false);
  } catch (...) {
    return json(json::value_t::discarded);
  }
}

std::string escapeHtmlInJson(std::string text) {
  // Each of the three bytes grows from one character to six, hence 5 extra. This first pass sizes
  // the output once and returns the input untouched when none of them occur.
  size_t extra = 0;
  for (char c : text)
    if (c == '<' || c == '>' || c == '&') extra += 5;
  if (extra == 0) return text;
  std::string out;
  out.reserve(text.size() + extra);
  for (char c : text) {
    switch (c) {
      case '<': out += "\\u003c"; break;
      case '>': out += "\\u003e"; break;
      case '&': out += "\\u0026"; break;
      default: out += c;
    }
  }
  return out;
}

std::string toJsonText(const json& v) {
  return escapeHtmlInJson(v.dump(-1, ' ', false, json::error_handler_t::replace));
}

std::string toJsonText(const ordered_json& v) {
  return escapeHtmlInJson(v.dump(-1, ' ', false, ordered_json::error_handler_t::replace));
}

}  // namespace util
