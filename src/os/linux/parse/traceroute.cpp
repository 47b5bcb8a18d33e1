/*
 * Turns one line of traceroute -n or tracepath -n output into a RawHop with the hop number, the
 * router's address and the smallest round-trip time. Both split the line into words, read the hop
 * number, recognise the address with canonicalIP and fold each time in through millis and
 * keepSmaller. Lines that are no hop give none.
 */
#include "os/linux/parse/traceroute.h"

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "os/ip_address.h"

namespace os::lnx {

namespace {

std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r')) ++i;
    size_t start = i;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t' && s[i] != '\r') ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

bool hopNumber(std::string_view w, int& n) {
  // At most three digits and 1..64; anything else is no hop number.
  if (w.empty() || w.size() > 3) return false;
  int v = 0;
  for (char c : w) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < 1 || v > 64) return false;
  n = v;
  return true;
}

// "0.428" → 1, "12.2" → 13; none for anything else.
std::optional<int> millis(std::string_view w) {
  double v;
  auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
  if (ec != std::errc() || end != w.data() + w.size() || !std::isfinite(v) || v < 0 || v > 1e7)
    return std::nullopt;
  // The cap at 1e7 keeps the int conversion from overflowing; ceil rounds up and max lifts 0 to 1,
  // so "0.000" gives 1.
  return std::max(1, int(std::ceil(v)));
}

void keepSmaller(RawHop& hop, std::optional<int> ms) {
  // A negative ms means no time yet, so the first time is always taken.
  if (ms && (hop.ms < 0 || *ms < hop.ms)) hop.ms = *ms;
}

}  // namespace

std::optional<RawHop> parseTracerouteLine(std::string_view line) {
  auto w = words(line);
  RawHop hop;
  if (w.empty() || !hopNumber(w[0], hop.n)) return std::nullopt;
  bool any = false;
  for (size_t i = 1; i < w.size(); ++i) {
    // A star is a lost probe yet makes the line a hop: " 5  * * *" gives hop 5 with no address.
    if (w[i] == "*") {
      any = true;
    } else if (auto ip = canonicalIP(w[i])) {
      // A second router on the line: the hop is the first one's, with its times.
      if (!hop.ip.empty()) break;
      hop.ip = *ip;
      any = true;
    } else if (i + 1 < w.size() && w[i + 1] == "ms") {
      if (auto ms = millis(w[i])) {
        keepSmaller(hop, ms);
        any = true;
      }
    }
  }
  // A numbered line with no star, address or time is no hop.
  if (!any) return std::nullopt;
  return hop;
}

std::optional<RawHop> parseTracepathLine(std::string_view line) {
  auto w = words(line);
  RawHop hop;
  if (w.size() < 2) return std::nullopt;
  std::string_view first = w[0];
  // The first word must end in ':' ("3:" or "3?:"); "Resume:" then fails the hop number.
  if (first.size() < 2 || first.back() != ':') return std::nullopt;
  first.remove_suffix(1);
  if (!first.empty() && first.back() == '?') first.remove_suffix(1);
  if (!hopNumber(first, hop.n)) return std::nullopt;
  // "no reply" gives the hop with no address and no time.
  if (w[1] == "no" && w.size() > 2 && w[2] == "reply") return hop;
  auto ip = canonicalIP(w[1]);
  if (!ip) return std::nullopt;  // "[LOCALHOST]" and other notes
  hop.ip = *ip;
  for (size_t i = 2; i < w.size(); ++i) {
    std::string_view t = w[i];
    // Times are joined to their unit: "0.428ms" is read as "0.428", giving 1.
    if (t.size() > 2 && t.substr(t.size() - 2) == "ms") keepSmaller(hop, millis(t.substr(0, t.size() - 2)));
  }
  return hop;
}

}  // namespace os::lnx
