#pragma once
// A shell that records what it was asked to open, reveal and show.
#include <mutex>
#include <string>
#include <vector>

#include "os/shell.h"

namespace fakes {

class FakeShell final : public os::Shell {
 public:
  void open(const std::string& target) override { add("open " + target); }
  void reveal(const std::string& path) override { add("reveal " + path); }
  void openSettings(const std::string& page) override { add("settings " + page); }

  std::vector<std::string> calls() {
    std::lock_guard lock(mu_);
    return calls_;
  }

 private:
  void add(std::string call) {
    std::lock_guard lock(mu_);
    calls_.push_back(std::move(call));
  }
  std::mutex mu_;
  std::vector<std::string> calls_;
};

}  // namespace fakes
