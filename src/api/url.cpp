/*
 * Splits request targets into path and query, percent-decodes them, and escapes text for query
 * components; iconURL joins the token and an escaped path into the icon route's address.
 */
#include "api/url.h"

#include "api/server.h"
#include "util/strings.h"

namespace api {

namespace {

bool unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '-' || c == '_' || c == '.' || c == '~';
}

}  // namespace

std::string percentDecode(std::string_view s, bool plusAsBlank) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    // Only a "%" with two more bytes after it is decoded; for example "a%2Fb" gives "a/b", while
    // "%zz" and a trailing "%4" stay as they are.
    if (c == '%' && i + 2 < s.size()) {
      int hi = util::hexDigit(s[i + 1]);
      int lo = util::hexDigit(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += char(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    // The path keeps "+" as it is; query keys and values turn it into a blank.
    out += (plusAsBlank && c == '+') ? ' ' : c;
  }
  return out;
}

Query parseQuery(std::string_view raw) {
  Query q;
  while (!raw.empty()) {
    size_t amp = raw.find('&');
    std::string_view pair = raw.substr(0, amp);
    // With no "&" left, the rest is consumed; "a=1&&b" yields ("a","1") and ("b","").
    raw = amp == std::string_view::npos ? std::string_view() : raw.substr(amp + 1);
    if (pair.empty()) continue;
    size_t eq = pair.find('=');
    std::string_view key = pair.substr(0, eq);
    std::string_view value = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
    q.emplace_back(percentDecode(key, true), percentDecode(value, true));
  }
  return q;
}

std::string queryParam(const Query& q, std::string_view key) {
  for (const auto& [k, v] : q)
    if (k == key) return v;
  return {};
}

Target parseTarget(std::string_view target) {
  Target t;
  size_t qm = target.find('?');
  // Paths are decoded without turning "+" into a blank, as in any URL path.
  t.path = percentDecode(target.substr(0, qm), false);
  if (qm != std::string_view::npos) {
    t.rawQuery = std::string(target.substr(qm + 1));
    t.query = parseQuery(t.rawQuery);
  }
  return t;
}

std::string queryEscape(std::string_view s) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (char ch : s) {
    // Converted to unsigned char, so bytes above 0x7F are escaped rather than compared as negative
    // values.
    auto c = static_cast<unsigned char>(ch);
    if (unreserved(c)) {
      out += ch;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      // The high nibble, then the low one: "C:\x y" becomes "C%3A%5Cx+y".
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string iconURL(const Server& server, std::string_view exePath) {
  if (exePath.empty()) return {};
  // The token goes in unescaped; per the Server record it is lower-case hex digits, which need no
  // escaping.
  return "/api/icon?t=" + server.token + "&path=" + queryEscape(exePath);
}

}  // namespace api
