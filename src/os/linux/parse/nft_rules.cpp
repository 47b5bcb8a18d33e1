/*
 * Builds argument lists for the nft command that keep one table of reject rules up to date, and
 * derives the cgroup paths and levels those rules match. Each public builder first emits
 * ensureTable's commands: they create the table, its three sets and its output chain, then flush
 * the chain and put back its three rules. allElements then appends the set elements. words
 * separates successive commands with ";", so everything appended to one vector forms one command
 * text.
 */
#include "os/linux/parse/nft_rules.h"

#include <cstdint>

#include "os/ip_address.h"
#include "util/strings.h"

namespace os::lnx {

namespace {

constexpr const char* kReject[] = {"reject", "with", "icmpx", "type", "admin-prohibited"};

void words(std::vector<std::string>& out, std::initializer_list<std::string_view> list) {
  // No separator goes before the first command of a list.
  if (!out.empty()) out.emplace_back(";");
  for (std::string_view w : list) out.emplace_back(w);
}

// One rule on chain "out": the given match words followed by the fixed words of kReject.
void ruleWithReject(std::vector<std::string>& out, std::initializer_list<std::string_view> match) {
  words(out, {"add", "rule", "inet", "quorvane", "out"});
  for (std::string_view w : match) out.emplace_back(w);
  for (const char* w : kReject) out.emplace_back(w);
}

void ensureTable(std::vector<std::string>& out, int level) {
  words(out, {"add", "table", "inet", "quorvane"});
  words(out, {"add", "set", "inet", "quorvane", "block4", "{", "type", "ipv4_addr", ";", "}"});
  words(out, {"add", "set", "inet", "quorvane", "block6", "{", "type", "ipv6_addr", ";", "}"});
  words(out, {"add", "set", "inet", "quorvane", "apps", "{", "type", "cgroupsv2", ";", "}"});
  words(out, {"add", "chain", "inet", "quorvane", "out", "{", "type", "filter", "hook", "output",
              "priority", "0", ";", "policy", "accept", ";", "}"});
  // Emptied and filled again, so that the chain holds exactly these rules however often
  // this runs.
  words(out, {"flush", "chain", "inet", "quorvane", "out"});
  ruleWithReject(out, {"ip", "daddr", "@block4"});
  ruleWithReject(out, {"ip6", "daddr", "@block6"});
  const std::string lv = std::to_string(level);
  ruleWithReject(out, {"socket", "cgroupv2", "level", lv, "@apps"});
}

void elements(std::vector<std::string>& out, std::string_view verb, std::string_view set,
              const std::vector<std::string>& items, bool quoted) {
  // An empty list emits no command at all, so nft never sees an empty "{ }".
  if (items.empty()) return;
  words(out, {verb, "element", "inet", "quorvane", set, "{"});
  for (size_t i = 0; i < items.size(); ++i) {
    out.push_back((quoted ? "\"" + items[i] + "\"" : items[i]) + (i + 1 < items.size() ? "," : ""));
  }
  out.emplace_back("}");
}

void allElements(std::vector<std::string>& out, std::string_view verb, const NftElements& e) {
  elements(out, verb, "block4", e.v4, false);
  elements(out, verb, "block6", e.v6, false);
  elements(out, verb, "apps", e.groups, true);
}

}  // namespace

bool addAddress(NftElements& e, std::string_view address) {
  std::optional<IPAddress> ip = parseIP(address);
  if (!ip) return false;
  // The address goes to v6 or v4 by the v6 flag of its unmapped form and is stored as formatIP
  // writes it.
  IPAddress plain = unmapped(*ip);
  (plain.v6 ? e.v6 : e.v4).push_back(formatIP(plain));
  return true;
}

std::string blockGroupPath(std::string_view base, std::string_view programPath) {
  // FNV-1a, 64 bits: the same path gives the same group after a restart.
  uint64_t h = 0xcbf29ce484222325ull;
  // Each byte is xored in, then the hash is multiplied. The result is printed as 16 zero-padded
  // hex digits after base + "/app-".
  for (unsigned char c : programPath) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return std::string(base) + "/app-" + util::format("%016llx", static_cast<unsigned long long>(h));
}

int groupLevel(std::string_view groupPath) {
  int n = 0;
  // Empty parts from leading, doubled or trailing slashes are not counted: "/a//b/" gives 2.
  for (const std::string& part : util::split(groupPath, '/'))
    if (!part.empty()) ++n;
  return n;
}

std::vector<std::string> nftAddArgs(const NftElements& add, int level) {
  std::vector<std::string> out;
  ensureTable(out, level);
  allElements(out, "add", add);
  return out;
}

std::vector<std::string> nftRebuildArgs(const NftElements& all, int level) {
  std::vector<std::string> out;
  ensureTable(out, level);
  // Emptying all three sets drops elements left by earlier calls before the full list goes in.
  for (const char* set : {"block4", "block6", "apps"})
    words(out, {"flush", "set", "inet", "quorvane", set});
  allElements(out, "add", all);
  return out;
}

std::vector<std::string> nftRemoveArgs(const NftElements& remove, int level) {
  std::vector<std::string> out;
  ensureTable(out, level);
  // The add first makes each element present, so the delete that follows never fails on an absent
  // one.
  allElements(out, "add", remove);
  allElements(out, "delete", remove);
  return out;
}

std::optional<std::string> unifiedCgroupOf(std::string_view text) {
  for (const std::string& line : util::split(text, '\n'))
    if (util::startsWith(line, "0::/")) return line.substr(3);
  return std::nullopt;
}

}  // namespace os::lnx
