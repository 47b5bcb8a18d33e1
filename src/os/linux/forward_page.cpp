/*
 * Builds a local redirect page for a web address and a stable file name for it. forwardingPage
 * percent-encodes unsafe bytes once, then escapes that single result for an HTML attribute and for
 * a script string, so all three places point to the same address. forwardingFileName hashes the
 * address with its token value blanked, and isForwardingFileName accepts exactly the names it
 * makes.
 */
#include "os/linux/forward_page.h"

#include <cstdint>

#include "util/strings.h"

namespace os::lnx {

namespace {

// Each unsafe byte becomes '%' and two upper-case hex digits: a space, 0x20, gives %20, and each
// byte of a multi-byte UTF-8 letter is encoded alone. '%' itself is kept, so an address already
// encoded is not encoded twice.
std::string percentEncodeUnsafe(std::string_view url) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(url.size());
  for (unsigned char c : url) {
    bool unsafe = c <= 0x20 || c >= 0x7f || c == '"' || c == '\'' || c == '<' || c == '>' ||
                  c == '\\' || c == '`' || c == '{' || c == '}' || c == '|' || c == '^';
    if (unsafe) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += char(c);
    }
  }
  return out;
}

// After percentEncodeUnsafe the quotes and angle brackets are gone, so here mostly '&' from query
// strings is turned into &amp;.
std::string htmlAttribute(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

// A double-quoted script string that can't end the script element either.
std::string scriptString(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20 || c == '<' || c == '>' || c == '&' || c == '\'') {
      out += util::format("\\u%04X", unsigned(c));
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

// The address with the token's value taken out of its query.
std::string withoutToken(std::string_view url) {
  size_t q = url.find('?');
  if (q == std::string_view::npos) return std::string(url);
  size_t hash = url.find('#', q);
  // The query ends before '#': "a?x=1&t=abc#f" gives the query "x=1&t=abc" and the result
  // "a?x=1&t=#f".
  std::string_view query = url.substr(q + 1, hash == std::string_view::npos ? hash : hash - q - 1);
  std::string out(url.substr(0, q + 1));
  bool first = true;
  for (const std::string& part : util::split(query, '&')) {
    if (!first) out += '&';
    first = false;
    out += util::startsWith(part, "t=") ? std::string("t=") : part;
  }
  if (hash != std::string_view::npos) out += url.substr(hash);
  return out;
}

}  // namespace

bool forwardableAddress(std::string_view url) {
  std::string lower = util::lower(url.substr(0, 8));
  return (util::startsWith(lower, "http://") && url.size() > 7) ||
         (util::startsWith(lower, "https://") && url.size() > 8);
}

std::string forwardingPage(std::string_view url) {
  const std::string safe = percentEncodeUnsafe(url);
  const std::string attr = htmlAttribute(safe);
  std::string page;
  page += "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n";
  page += "<meta name=\"referrer\" content=\"no-referrer\">\n";
  page += "<script>location.replace(" + scriptString(safe) + ");</script>\n";
  page += "<meta http-equiv=\"refresh\" content=\"0;url=" + attr + "\">\n";
  page += "</head><body><a href=\"" + attr + "\">Quorvane+</a></body></html>\n";
  return page;
}

std::string forwardingFileName(std::string_view url) {
  // FNV-1a: short, stable across runs and builds, and enough to tell a handful of pages apart.
  uint64_t h = 0xcbf29ce484222325ULL;
  // The hash runs over the address with its token blanked, so a new token keeps the same name.
  for (unsigned char c : withoutToken(url)) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  // %016llx pads to 16 lower-case hex digits, the form isForwardingFileName checks.
  return util::format("page-%016llx.html", static_cast<unsigned long long>(h));
}

bool isForwardingFileName(std::string_view name) {
  constexpr std::string_view kHead = "page-", kTail = ".html";
  // "page-" plus 16 digits plus ".html" is exactly 26 bytes.
  if (name.size() != kHead.size() + 16 + kTail.size()) return false;
  if (name.substr(0, kHead.size()) != kHead || name.substr(kHead.size() + 16) != kTail) return false;
  for (char c : name.substr(kHead.size(), 16))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace os::lnx
