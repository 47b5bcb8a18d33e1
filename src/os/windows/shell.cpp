// The shell interface: open with the shell, reveal in File Explorer.
#include "os/windows/factory.h"
#include "os/windows/shell_exec.h"

namespace os::win {

namespace {

class WinShell final : public Shell {
 public:
  void open(const std::string& target) override { shellOpen(target); }
  void reveal(const std::string& path) override { revealInExplorer(path); }
  void openSettings(const std::string& page) override { shellOpen(page); }
};

}  // namespace

std::unique_ptr<Shell> makeShell() { return std::make_unique<WinShell>(); }

}  // namespace os::win
