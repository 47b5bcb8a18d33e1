// Block rules of the Windows firewall: "netsh advfirewall firewall ..." run elevated, and
// one hidden "show rule" when a removal did not succeed.
#include "os/windows/firewall.h"

#include <windows.h>

#include "os/windows/elevation.h"
#include "os/windows/parse/netsh_rules.h"
#include "os/windows/run_hidden.h"
#include "os/windows/shell_exec.h"
#include "os/windows/text.h"

namespace os::win {

namespace {

std::string systemNetsh() {
  wchar_t dir[MAX_PATH];
  UINT n = GetSystemDirectoryW(dir, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return "netsh.exe";
  return narrow(std::wstring(dir, n) + L"\\netsh.exe");
}

class WinFirewall final : public Firewall {
 public:
  explicit WinFirewall(FirewallTools tools) : tools_(std::move(tools)) {
    if (tools_.netsh.empty()) tools_.netsh = systemNetsh();
    if (!tools_.elevated)
      tools_.elevated = [](const std::string& p, const std::string& a) {
        return runElevated(p, a);
      };
    if (!tools_.hidden)
      tools_.hidden = [](const std::string& p, const std::vector<std::string>& a) {
        return runHidden(p, a);
      };
  }

  bool canBlock() override { return true; }

  bool add(const FirewallRule& rule) override {
    if (!rule.program.empty())
      return tools_.elevated(tools_.netsh, netshBlockProgram(rule.name, rule.program));
    if (!rule.address.empty())
      return tools_.elevated(tools_.netsh, netshBlockAddress(rule.name, rule.address));
    return false;
  }

  bool remove(const std::string& name, const std::vector<FirewallRule>&,
              const std::vector<FirewallRule>&) override {
    if (tools_.elevated(tools_.netsh, netshDeleteRule(name))) return true;
    // Refused, or netsh found no such rule: ask the firewall. Only a check that ran (netsh
    // always prints something) can say the rule is gone.
    RunResult shown = tools_.hidden(tools_.netsh, netshShowRule(name));
    if (shown.output.empty()) return false;
    return !netshShowsRule(shown.output, name);
  }

  // Windows keeps its rules across restarts and matches programs by path itself.
  void restore(const std::vector<FirewallRule>&) override {}
  void hold(const std::vector<FirewallRule>&, const std::vector<BlockedProcess>&) override {}

  void openSettings() override { shellOpen("wf.msc"); }

 private:
  FirewallTools tools_;
};

}  // namespace

std::unique_ptr<Firewall> makeFirewall(FirewallTools tools) {
  return std::make_unique<WinFirewall>(std::move(tools));
}

}  // namespace os::win
