/*
 * Builds netsh advfirewall parameter strings for outbound block rules and checks the show
 * command's output. Every rule name passes through netshRuleName, and name and program values go
 * through quotedValue, so caller text stays inside its quoted argument. netshShowRule returns
 * separate arguments instead of one string.
 */
#include "os/windows/parse/netsh_rules.h"

namespace os::win {

namespace {

// key="value": the value's double quotes dropped (no file name holds one) and trailing
// backslashes doubled, so that the closing quote still closes it.
std::string quotedValue(std::string_view key, std::string_view value) {
  std::string v;
  for (char c : value)
    if (c != '"') v += c;
  size_t trailing = 0;
  while (trailing < v.size() && v[v.size() - 1 - trailing] == '\\') ++trailing;
  v.append(trailing, '\\');
  return std::string(key) + "=\"" + v + "\"";
}

}  // namespace

std::string netshRuleName(std::string_view name) {
  std::string out;
  for (char c : name)
    if (c != '"' && static_cast<unsigned char>(c) >= 32) out += c;
  return out;
}

std::string netshBlockProgram(std::string_view rule, std::string_view path) {
  return "advfirewall firewall add rule " + quotedValue("name", netshRuleName(rule)) +
         " dir=out action=block " + quotedValue("program", path) + " enable=yes";
}

std::string netshBlockAddress(std::string_view rule, std::string_view address) {
  std::string a;
  for (char c : address)
    if (static_cast<unsigned char>(c) > 32 && c != '"') a += c;
  return "advfirewall firewall add rule " + quotedValue("name", netshRuleName(rule)) +
         " dir=out action=block remoteip=" + a + " enable=yes";
}

std::string netshDeleteRule(std::string_view rule) {
  return "advfirewall firewall delete rule " + quotedValue("name", netshRuleName(rule));
}

std::vector<std::string> netshShowRule(std::string_view rule) {
  return {"advfirewall", "firewall", "show", "rule", "name=" + netshRuleName(rule)};
}

bool netshShowsRule(std::string_view output, std::string_view rule) {
  const std::string name = netshRuleName(rule);
  return output.find("Rule Name") != std::string_view::npos ||
         (!name.empty() && output.find(name) != std::string_view::npos);
}

}  // namespace os::win
