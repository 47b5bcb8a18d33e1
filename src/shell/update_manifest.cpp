/*
 * Pure checks on update data, with no I/O. Version strings are split at dots and compared
 * numerically. Hex text is decoded into bytes and the signature. The manifest's JSON is read into
 * an updateRelease. A download URL is accepted only when its parsed https host, port and path fall
 * inside the site's. parseHttps and hasDotSegment are private helpers of the last check.
 */
#include "shell/update_manifest.h"

#include <cctype>

#include "util/json.h"

namespace shell {

namespace {

// The next dot-separated part as an integer; 0 for a part that is not a number.
uint64_t versionPart(std::string_view part) {
  // Parts over 18 digits count as 0, so n*10 can never overflow uint64_t.
  if (part.empty() || part.size() > 18) return 0;
  uint64_t n = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + static_cast<uint64_t>(c - '0');
  }
  return n;
}

std::vector<std::string_view> splitDots(std::string_view v) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t dot = v.find('.', start);
    // Every dot yields a part, so "1..2" gives "1", "" and "2", and the empty part counts as 0.
    parts.push_back(
        v.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The parts of an https address this check needs.
struct Address {
  std::string host;  // lower case
  int port = 443;
  std::string path;  // always begins with "/"
};

std::optional<Address> parseHttps(std::string_view url) {
  constexpr std::string_view scheme = "https://";
  if (url.size() < scheme.size() || lowerAscii(url.substr(0, scheme.size())) != scheme)
    return std::nullopt;
  for (char c : url) {
    const auto u = static_cast<unsigned char>(c);
    // Spaces, control bytes, DEL and backslashes anywhere reject the whole address.
    if (u <= 0x20 || u == 0x7f || c == '\\') return std::nullopt;
  }
  std::string_view rest = url.substr(scheme.size());
  const size_t end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  std::string_view pathAndMore =
      end == std::string_view::npos ? std::string_view() : rest.substr(end);
  if (authority.find('@') != std::string_view::npos) return std::nullopt;  // user info
  Address a;
  std::string_view host = authority;
  // A bracketed IPv6 host keeps its brackets. For example, "[::1]:8443" gives the host "[::1]" and
  // leaves ":8443" for the port check.
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    authority.remove_prefix(close + 1);
  } else {
    const size_t colon = authority.find(':');
    host = authority.substr(0, colon);
    authority = colon == std::string_view::npos ? std::string_view() : authority.substr(colon);
  }
  if (!authority.empty()) {
    // Between 2 and 6 characters means a colon plus 1 to 5 digits. A bare ":" is rejected, and the
    // value must then lie within 1–65535.
    if (authority.front() != ':' || authority.size() < 2 || authority.size() > 6)
      return std::nullopt;
    int port = 0;
    for (char c : authority.substr(1)) {
      if (c < '0' || c > '9') return std::nullopt;
      port = port * 10 + (c - '0');
    }
    if (port < 1 || port > 65535) return std::nullopt;
    a.port = port;
  }
  if (host.empty()) return std::nullopt;
  a.host = lowerAscii(host);
  // Only the path decides where the file comes from; a query or fragment is left out.
  const size_t tail = pathAndMore.find_first_of("?#");
  const std::string_view path = pathAndMore.substr(0, tail);
  if (!path.empty() && path.front() != '/') return std::nullopt;
  a.path.assign(path.empty() ? std::string_view("/") : path);
  return a;
}

// "." and ".." segments, also when a dot is written as %2e: a server would fold them
// and serve a file from outside the site's folder.
bool hasDotSegment(std::string_view path) {
  const std::string lower = lowerAscii(path);
  // Any "%2e", in any case and anywhere in the path, rejects it. Other percent escapes pass
  // through unchanged.
  if (lower.find("%2e") != std::string::npos) return true;
  // Starting at 1 skips the leading "/" that parseHttps guarantees. A trailing "/" yields an empty
  // last segment, which is harmless.
  size_t start = 1;
  while (start <= lower.size()) {
    size_t slash = lower.find('/', start);
    const std::string seg =
        lower.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (seg == "." || seg == "..") return true;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return false;
}

}  // namespace

bool newerVersion(std::string_view a, std::string_view b) {
  const std::vector<std::string_view> pa = splitDots(a), pb = splitDots(b);
  // The shorter version is padded with zeros. For example, "3.71" against "3.8" compares 71 with 8
  // and is newer, while "1.0" against "1" is equal, so the result is false.
  const size_t n = pa.size() > pb.size() ? pa.size() : pb.size();
  for (size_t i = 0; i < n; ++i) {
    const uint64_t x = i < pa.size() ? versionPart(pa[i]) : 0;
    const uint64_t y = i < pb.size() ? versionPart(pb[i]) : 0;
    if (x != y) return x > y;
  }
  return false;
}

std::optional<std::vector<uint8_t>> decodeHex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::vector<uint8_t> out;
  out.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int hi = hexValue(hex[i]), lo = hexValue(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  return out;
}

std::optional<std::array<uint8_t, 64>> decodeSignature(std::string_view text) {
  constexpr std::string_view blanks = " \t\r\n";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return std::nullopt;
  // Only the ends are trimmed, so a blank inside the hex makes decodeHex fail. The text must hold
  // exactly 128 digits.
  text = text.substr(first, text.find_last_not_of(blanks) - first + 1);
  const auto bytes = decodeHex(text);
  if (!bytes || bytes->size() != 64) return std::nullopt;
  std::array<uint8_t, 64> sig{};
  for (size_t i = 0; i < 64; ++i) sig[i] = (*bytes)[i];
  return sig;
}

std::optional<updateRelease> parseManifest(std::string_view manifest, const std::string& key) {
  // Parsing without exceptions returns a discarded value on bad JSON. That value is not an object,
  // so it yields none.
  const util::json doc = util::json::parse(manifest, nullptr, false);
  if (!doc.is_object()) return std::nullopt;
  const auto it = doc.find(key);
  if (it == doc.end() || !it->is_object()) return std::nullopt;
  const util::json& r = *it;
  auto text = [&r](const char* name) -> const util::json* {
    const auto f = r.find(name);
    return f != r.end() && f->is_string() ? &*f : nullptr;
  };
  const util::json* version = text("version");
  const util::json* url = text("url");
  const util::json* sha = text("sha256");
  const auto size = r.find("size");
  // Version, url and sha256 must be strings, and size must be a non-negative integer. Notes are
  // optional and are dropped unless they are a string.
  if (!version || !url || !sha || size == r.end() || !size->is_number_unsigned())
    return std::nullopt;
  updateRelease rel;
  rel.Version = version->get<std::string>();
  rel.URL = url->get<std::string>();
  rel.SHA256 = sha->get<std::string>();
  rel.Size = size->get<uint64_t>();
  if (const util::json* notes = text("notes")) rel.Notes = notes->get<std::string>();
  return rel;
}

bool downloadAddressAllowed(std::string_view url, std::string_view site) {
  const auto a = parseHttps(url);
  const auto s = parseHttps(site);
  if (!a || !s) return false;
  if (a->host != s->host || a->port != s->port) return false;
  if (hasDotSegment(a->path)) return false;
  std::string base = s->path;
  if (base.back() != '/') base += '/';
  return a->path.size() > base.size() && a->path.compare(0, base.size(), base) == 0;
}

}  // namespace shell
