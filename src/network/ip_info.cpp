/*
 * Decodes the IP-information service's replies into ServerInfo. parseObject accepts only a JSON
 * object. text finds a key in any letter case and cuts long strings without splitting a UTF-8
 * character. fill sets the place fields and location shared by both kinds of record. parseLoc
 * accepts only two strict, in-range numbers.
 */
#include "network/ip_info.h"

#include <charconv>
#include <cmath>

#include "os/ip_address.h"
#include "util/json.h"
#include "util/strings.h"

namespace network {

namespace {

std::optional<util::json> parseObject(std::string_view body) {
  // With no callback and exceptions off, bad input comes back as a discarded value instead of
  // throwing.
  util::json v = util::json::parse(body.begin(), body.end(), nullptr, false);
  if (v.is_discarded() || !v.is_object()) return std::nullopt;
  return v;
}

// The string under key, matched without regard to case; empty when absent or not text.
std::string text(const util::json& v, std::string_view key) {
  for (const auto& [k, value] : v.items()) {
    // The first key whose lower case matches wins. A matching key with a non-string value is
    // skipped, and the search goes on.
    if (util::lower(k) != key || !value.is_string()) continue;
    std::string s = value.get<std::string>();
    if (s.size() > kInfoTextBytes) {
      s.resize(kInfoTextBytes);
      // Never end inside a UTF-8 sequence: drop a last character that was cut.
      size_t start = s.size() - 1;
      while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
      const unsigned char lead = static_cast<unsigned char>(s[start]);
      const size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
      // For example, if the 200th byte is the lead byte of a 3-byte character, then start is 199
      // and 199 + 3 > 200. The cut drops that byte and leaves 199 bytes.
      if (start + len > s.size()) s.resize(start);
    }
    return s;
  }
  return "";
}

bool number(std::string_view s, double& out) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  if (s.empty()) return false;
  // The whole trimmed text must be consumed: "48.8x" fails. from_chars reads "nan" and "inf",
  // which the isfinite check then refuses.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size() && std::isfinite(out);
}

void fill(const util::json& v, ServerInfo& r) {
  r.City = text(v, "city");
  r.Region = text(v, "region");
  r.Country = text(v, "country");
  r.Org = text(v, "org");
  double lat, lon;
  if (parseLoc(text(v, "loc"), lat, lon)) {
    r.Lat = lat;
    r.Lon = lon;
    r.HasLoc = true;
  }
}

}  // namespace

bool parseLoc(std::string_view text, double& lat, double& lon) {
  size_t comma = text.find(',');
  if (comma == std::string_view::npos) return false;
  double a, b;
  // The text splits at the first comma only, so "1,2,3" fails because "2,3" is not a number.
  if (!number(text.substr(0, comma), a) || !number(text.substr(comma + 1), b)) return false;
  if (a < -90 || a > 90 || b < -180 || b > 180) return false;
  // lat and lon are written only on success and are untouched otherwise.
  lat = a;
  lon = b;
  return true;
}

ServerInfo infoFromReply(const std::string& address, std::string_view body) {
  ServerInfo r;
  r.IP = address;
  auto v = parseObject(body);
  if (!v) return r;
  fill(*v, r);
  r.Host = text(*v, "hostname");
  return r;
}

std::optional<ServerInfo> homeFromReply(std::string_view body) {
  auto v = parseObject(body);
  if (!v) return std::nullopt;
  // The address is stored in canonical form. A missing or invalid "ip" yields no record.
  auto ip = os::canonicalIP(text(*v, "ip"));
  if (!ip) return std::nullopt;
  ServerInfo r;
  r.IP = *ip;
  fill(*v, r);
  return r;
}

}  // namespace network
