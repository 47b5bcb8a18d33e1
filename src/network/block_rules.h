#pragma once
// Firewall block rules made by the program: an application kept from the internet, or
// every application kept from one server. Each rule is made in the system's firewall
// first and listed in the settings ("blocked") only once the firewall took it; only
// rules on that list are ever removed.
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "os/basics.h"
#include "os/firewall.h"
#include "settings/settings_store.h"

namespace network {

// Every rule name the program makes begins with this.
inline constexpr std::string_view kRulePrefix = "Quorvane - Block ";
inline constexpr size_t kRuleTextChars = 60;

// The text without double and single quotes, "&", "|", "<", ">", "^" and characters below
// code 32, cut to its first 60 characters (UTF-8 sequences count as one).
std::string safeRuleText(std::string_view text);

struct BlockReply {
  bool ok = false;
  std::string message;
};

class BlockRules {
 public:
  BlockRules(os::Firewall& firewall, app::SettingsStore& settings, const os::Terms& terms);

  // name: the application's display name; path: its executable as the monitor read it.
  BlockReply blockApp(const std::string& name, const std::string& path);
  // Any form of an address; the rule holds its canonical text.
  BlockReply blockServer(const std::string& address, const std::string& label);
  // Only a name the program made and still lists; nothing runs for any other.
  BlockReply unblock(const std::string& ruleName);

  // The settings' rules as the firewall knows them.
  std::vector<os::FirewallRule> rules() const;

 private:
  std::string refusedText() const;
  void append(const app::BlockRule& rule);

  os::Firewall& firewall_;
  app::SettingsStore& settings_;
  const os::Terms& terms_;
  // One rule change at a time, so that a removal never undoes a block made meanwhile.
  // Held while the firewall change runs; never while taking another lock but the
  // settings lock.
  std::mutex changeMu_;
};

}  // namespace network
