#pragma once
// Block rules of the Windows firewall through netsh.exe, run with administrator rights.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "os/firewall.h"
#include "os/programs.h"

namespace os::win {

struct FirewallTools {
  // netsh's full path; empty: netsh.exe in the system folder.
  std::string netsh;
  // Runs a program elevated with one parameter string (default: runElevated).
  std::function<bool(const std::string& program, const std::string& params)> elevated;
  // Runs a program hidden with separate arguments (default: runHidden).
  std::function<RunResult(const std::string& program, const std::vector<std::string>& args)> hidden;
};

std::unique_ptr<Firewall> makeFirewall(FirewallTools tools = {});

}  // namespace os::win
