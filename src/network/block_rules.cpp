#include "network/block_rules.h"

#include <algorithm>

#include "network/public_ip.h"
#include "os/ip_address.h"
#include "util/strings.h"

namespace network {

namespace {

bool removedFromRuleText(unsigned char c) {
  return c < 32 || c == '"' || c == '\'' || c == '&' || c == '|' || c == '<' || c == '>' ||
         c == '^';
}

os::FirewallRule firewallRule(const app::BlockRule& r) {
  return os::FirewallRule{r.Name, r.Program, r.IP};
}

}  // namespace

std::string safeRuleText(std::string_view text) {
  std::string out;
  size_t chars = 0;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // One character: a lead byte with the continuation bytes that follow it.
    size_t len = 1;
    if (c >= 0xC0)
      while (i + len < text.size() && (static_cast<unsigned char>(text[i + len]) & 0xC0) == 0x80 &&
             len < 4)
        ++len;
    if (len == 1 && removedFromRuleText(c)) {
      ++i;
      continue;
    }
    if (chars == kRuleTextChars) break;
    out.append(text.substr(i, len));
    ++chars;
    i += len;
  }
  return out;
}

BlockRules::BlockRules(os::Firewall& firewall, app::SettingsStore& settings, const os::Terms& terms)
    : firewall_(firewall), settings_(settings), terms_(terms) {}

std::string BlockRules::refusedText() const {
  return std::string(terms_.system) +
         " didn't allow the change (the permission prompt was cancelled).";
}

std::vector<os::FirewallRule> BlockRules::rules() const {
  return settings_.read([](const app::Settings& s) {
    std::vector<os::FirewallRule> list;
    if (s.Blocked)
      for (const app::BlockRule& r : *s.Blocked) list.push_back(firewallRule(r));
    return list;
  });
}

void BlockRules::append(const app::BlockRule& rule) {
  settings_.locked([&](app::Settings& s) {
    if (!s.Blocked) s.Blocked.emplace();
    s.Blocked->push_back(rule);
  });
  // A save that fails stays pending and is retried; the rule is in force either way.
  settings_.save();
}

BlockReply BlockRules::blockApp(const std::string& name, const std::string& path) {
  if (path.empty()) return {false, "This app can't be blocked (its file isn't known)."};
  app::BlockRule rule{std::string(kRulePrefix) + safeRuleText(name), name, path, ""};
  std::lock_guard<std::mutex> change(changeMu_);
  if (!firewall_.add(firewallRule(rule))) return {false, refusedText()};
  append(rule);
  return {true, ""};
}

BlockReply BlockRules::blockServer(const std::string& address, const std::string& label) {
  // Canonical text, so that "::ffff:8.8.8.8" blocks the IPv4 traffic it stands for.
  // Loopback and "any" are no servers: blocking them would cut this program's own page.
  std::optional<std::string> canonical = os::canonicalIP(address);
  if (!canonical || isLoopbackOrUnspecified(*canonical))
    return {false, "That's not a server address."};
  app::BlockRule rule{std::string(kRulePrefix) + *canonical, label.empty() ? *canonical : label, "",
                      *canonical};
  std::lock_guard<std::mutex> change(changeMu_);
  if (!firewall_.add(firewallRule(rule))) return {false, refusedText()};
  append(rule);
  return {true, ""};
}

BlockReply BlockRules::unblock(const std::string& ruleName) {
  std::lock_guard<std::mutex> change(changeMu_);
  std::vector<os::FirewallRule> gone, kept;
  settings_.locked([&](app::Settings& s) {
    if (!s.Blocked) return;
    for (const app::BlockRule& r : *s.Blocked)
      (r.Name == ruleName ? gone : kept).push_back(firewallRule(r));
  });
  if (gone.empty() || !util::startsWith(ruleName, kRulePrefix))
    return {false, "That rule wasn't made by Quorvane."};
  // Dropped from the list only when the firewall no longer holds it: a rule left in
  // force but off the list would be out of the user's reach.
  if (!firewall_.remove(ruleName, gone, kept)) return {false, refusedText()};
  settings_.locked([&](app::Settings& s) {
    if (!s.Blocked) return;
    auto& list = *s.Blocked;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const app::BlockRule& r) { return r.Name == ruleName; }),
               list.end());
  });
  settings_.save();
  return {true, ""};
}

}  // namespace network
