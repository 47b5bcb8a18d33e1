#include "util/json.h"

namespace util {

std::string escapeHtmlInJson(std::string text) {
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
