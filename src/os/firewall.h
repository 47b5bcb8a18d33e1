#pragma once
// Outbound block rules in the system's firewall: only the rules this program made, each
// change made with administrator rights, each rule removed by the name the program gave it.
#include <cstdint>
#include <string>
#include <vector>

namespace os {

// One rule as the program keeps it: an application's executable, or one server.
struct FirewallRule {
  std::string name;     // "Quorvane - Block ..."
  std::string program;  // full path of the executable; empty for a server rule
  std::string address;  // canonical address of a server; empty for an application rule

  bool operator==(const FirewallRule&) const = default;
};

// A running process of a blocked program, as the process table saw it.
struct BlockedProcess {
  uint32_t pid = 0;
  std::string path;  // its executable, exactly as the rule's program
};

class Firewall {
 public:
  virtual ~Firewall() = default;
  // Whether this system can hold block rules at all.
  virtual bool canBlock() = 0;
  // Makes the rule: true only when the system confirmed the change.
  virtual bool add(const FirewallRule& rule) = 0;
  // Removes every rule named name (gone lists them); kept are the rules that stay, which
  // must go on blocking. True only when the rule is known to be gone now: removed, or
  // found missing by a check that ran.
  virtual bool remove(const std::string& name, const std::vector<FirewallRule>& gone,
                      const std::vector<FirewallRule>& kept) = 0;
  // At start: puts back what the system lost since the rules were made (a reboot, a new
  // login), in one change with administrator rights; nothing when nothing was lost.
  virtual void restore(const std::vector<FirewallRule>& rules) = 0;
  // Keeps application rules holding their programs' processes, also those started since
  // the rule was made; called every few seconds with the blocked programs' processes.
  virtual void hold(const std::vector<FirewallRule>& rules,
                    const std::vector<BlockedProcess>& processes) = 0;
  // Opens the system's firewall settings program, where there is one.
  virtual void openSettings() = 0;
};

}  // namespace os
