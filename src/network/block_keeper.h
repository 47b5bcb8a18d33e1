#pragma once
// Keeps application block rules in force: at start the firewall puts back what a reboot
// or a new login lost, and then every two seconds it is handed the blocked programs'
// processes from the process table (copies started since the rule was made included).
#include <functional>
#include <string>
#include <vector>

#include "monitor/proc.h"
#include "network/block_rules.h"
#include "os/firewall.h"
#include "util/tasks.h"

namespace network {

inline constexpr auto kBlockHoldPeriod = std::chrono::seconds(2);

// The processes whose executable (pathOf) is exactly the program of an application rule.
std::vector<os::BlockedProcess> blockedProcesses(
    const std::vector<os::FirewallRule>& rules, const std::vector<monitor::Proc>& procs,
    const std::function<std::string(const monitor::Proc&)>& pathOf);

struct BlockKeeper {
  BlockRules& rules;
  os::Firewall& firewall;
  std::function<std::vector<monitor::Proc>()> processes;
  std::function<std::string(const monitor::Proc&)> pathOf;

  // restore, once.
  void start();
  // One pass: the current rules' processes handed to the firewall.
  void step();
  // start, then a step every two seconds until a stop is asked for.
  void run(const util::StopToken& stop);
};

}  // namespace network
