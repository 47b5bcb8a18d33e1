#pragma once
// Helper programs a test starts (a bus daemon, mocks on it): each is asked to end and reaped
// when the test is over, the newest first, so peers go before the bus they are on.
#include <signal.h>

#include <string>
#include <vector>

#include "os/linux/child_process.h"

namespace linuxtest {

class StartedChildren {
 public:
  StartedChildren() = default;
  ~StartedChildren() {
    while (!pids_.empty()) stopNewest();
  }
  StartedChildren(const StartedChildren&) = delete;
  StartedChildren& operator=(const StartedChildren&) = delete;

  bool start(const std::string& program, const std::vector<std::string>& args) {
    auto c = os::lnx::startChild(program, args);
    if (!c.started()) return false;
    pids_.push_back(c.pid);
    return true;
  }

  void stopNewest() {
    ::kill(pids_.back(), SIGTERM);
    os::lnx::reapChild(pids_.back());
    pids_.pop_back();
  }

 private:
  std::vector<pid_t> pids_;
};

}  // namespace linuxtest
