#pragma once
// The parameters of netsh's firewall commands for the program's block rules. Windows hands
// netsh one parameter string, which its C runtime splits into arguments; a value in
// double quotes stays one argument with its blanks, "&" and any other character.
#include <string>
#include <string_view>
#include <vector>

namespace os::win {

// The rule name without double quotes and characters below code 32, as netsh gets it.
std::string netshRuleName(std::string_view name);

// advfirewall firewall add rule name="<rule>" dir=out action=block program="<path>" enable=yes
std::string netshBlockProgram(std::string_view rule, std::string_view path);
// advfirewall firewall add rule name="<rule>" dir=out action=block remoteip=<address> enable=yes
std::string netshBlockAddress(std::string_view rule, std::string_view address);
// advfirewall firewall delete rule name="<rule>"
std::string netshDeleteRule(std::string_view rule);
// "advfirewall" "firewall" "show" "rule" "name=<rule>": separate arguments, run hidden.
std::vector<std::string> netshShowRule(std::string_view rule);
// Whether the output of the show command says the rule is still there.
bool netshShowsRule(std::string_view output, std::string_view rule);

}  // namespace os::win
