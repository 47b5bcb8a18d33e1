#pragma once
// Programs that are never started: each call is recorded as one line ("run kill -TERM 12",
// "elevated-nowait /opt/q --elevated") and answered as the test says. Calls may come from
// tasks; calls() waits for them.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "os/programs.h"

namespace fakes {

class FakePrograms final : public os::Programs {
 public:
  bool elevatedAccepted = true;  // the user says yes to the consent prompt

  os::RunResult runHidden(const std::string& program, const std::vector<std::string>& args) override {
    add("run", program, args);
    return {};
  }
  bool runElevated(const std::string& program, const std::vector<std::string>& args) override {
    add("elevated", program, args);
    return elevatedAccepted;
  }
  bool runElevatedNoWait(const std::string& program, const std::vector<std::string>& args) override {
    add("elevated-nowait", program, args);
    return elevatedAccepted;
  }
  std::string detachedError;  // what startDetached answers; empty: started
  std::string startDetached(const std::string& exe, const std::vector<std::string>& args) override {
    add("detached", exe, args);
    return detachedError;
  }

  // The calls so far, once there are at least n of them (or after a generous wait for
  // tasks that never come).
  std::vector<std::string> calls(size_t n = 0) {
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, std::chrono::seconds(10), [&] { return calls_.size() >= n; });
    return calls_;
  }

 private:
  void add(const char* kind, const std::string& program, const std::vector<std::string>& args) {
    std::string line = std::string(kind) + " " + program;
    for (const auto& a : args) line += " " + a;
    {
      std::lock_guard lock(mu_);
      calls_.push_back(std::move(line));
    }
    cv_.notify_all();
  }
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> calls_;
};

}  // namespace fakes
