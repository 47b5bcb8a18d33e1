/*
 * Keeps application block rules in force. blockedProcesses matches processes to rules by exact
 * executable path. start restores the listed rules once, and run then calls step every
 * kBlockHoldPeriod until stopped. Each step rereads the rules, so rules added or removed meanwhile
 * count from the next pass.
 */
#include "network/block_keeper.h"

#include <set>

namespace network {

std::vector<os::BlockedProcess> blockedProcesses(
    const std::vector<os::FirewallRule>& rules, const std::vector<monitor::Proc>& procs,
    const std::function<std::string(const monitor::Proc&)>& pathOf) {
  std::set<std::string> programs;
  for (const os::FirewallRule& r : rules)
    if (!r.program.empty()) programs.insert(r.program);
  std::vector<os::BlockedProcess> out;
  // With no application rules, pathOf is never called for any process.
  if (programs.empty()) return out;
  for (const monitor::Proc& p : procs) {
    std::string path = pathOf(p);
    if (!path.empty() && programs.count(path)) out.push_back({p.PID, std::move(path)});
  }
  return out;
}

void BlockKeeper::start() { firewall.restore(rules.rules()); }

void BlockKeeper::step() {
  std::vector<os::FirewallRule> list = rules.rules();
  bool anyApp = false;
  for (const os::FirewallRule& r : list) anyApp = anyApp || !r.program.empty();
  // When only server rules exist, the firewall is not handed anything.
  if (!anyApp) return;
  firewall.hold(
      list, blockedProcesses(list, processes ? processes() : std::vector<monitor::Proc>{}, pathOf));
}

void BlockKeeper::run(const util::StopToken& stop) {
  start();
  while (!stop.stopRequested()) {
    step();
    if (stop.sleepFor(kBlockHoldPeriod)) return;
  }
}

}  // namespace network
