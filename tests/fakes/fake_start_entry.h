#pragma once
// A start-at-sign-in entry in memory: the command it holds (none: no entry), and whether
// writing it works.
#include <mutex>
#include <optional>
#include <string>

#include "os/start_entry.h"

namespace fakes {

class FakeStartEntry final : public os::StartEntry {
 public:
  std::optional<std::string> entry;  // what command() answers
  bool writable = true;
  int writes = 0;

  std::optional<std::string> command() override {
    std::lock_guard lock(mu_);
    return entry;
  }
  bool write(const std::string& exePath) override {
    std::lock_guard lock(mu_);
    if (!writable) return false;
    ++writes;
    entry = "\"" + exePath + "\" --background";
    return true;
  }
  bool remove() override {
    std::lock_guard lock(mu_);
    if (!writable) return !entry.has_value();
    entry.reset();
    return true;
  }

 private:
  std::mutex mu_;
};

}  // namespace fakes
