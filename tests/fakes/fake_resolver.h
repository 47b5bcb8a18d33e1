#pragma once
// Host names set by the test; a look-up can be held until the test lets it go.
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "os/resolver.h"

namespace fakes {

class FakeResolver final : public os::Resolver {
 public:
  std::map<std::string, std::string> names;

  std::string nameOf(const std::string& address, std::chrono::milliseconds) override {
    std::unique_lock<std::mutex> lock(mu_);
    asked_.push_back(address);
    ++inside_;
    if (inside_ > most_) most_ = inside_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return !held_; });
    --inside_;
    auto it = names.find(address);
    return it == names.end() ? std::string() : it->second;
  }

  void hold() { std::lock_guard<std::mutex> l(mu_); held_ = true; }
  void release() {
    std::lock_guard<std::mutex> l(mu_);
    held_ = false;
    changed_.notify_all();
  }
  // Waits (up to a generous limit) until n look-ups are inside nameOf at once.
  bool waitInside(int n) {
    std::unique_lock<std::mutex> lock(mu_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return inside_ >= n; });
  }
  std::vector<std::string> asked() const { std::lock_guard<std::mutex> l(mu_); return asked_; }
  int most() const { std::lock_guard<std::mutex> l(mu_); return most_; }

 private:
  mutable std::mutex mu_;
  std::condition_variable changed_;
  std::vector<std::string> asked_;
  bool held_ = false;
  int inside_ = 0, most_ = 0;
};

}  // namespace fakes
