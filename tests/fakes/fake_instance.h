#pragma once
// An os::Instance that records what was asked of it and answers as told.
#include <optional>
#include <string>
#include <vector>

#include "os/instance.h"

namespace fakes {

class FakeInstance : public os::Instance {
 public:
  int lockFreeAfter = 0;  // tryLock succeeds from this attempt on (0 = at once); -1 = never
  std::optional<os::RunningCopy> running;
  bool terminateWorks = true;

  int lockAttempts = 0;
  std::vector<std::string> sent;  // "show", "endsession", "terminate <pid>"
  std::string published;

  bool tryLock() override {
    int attempt = lockAttempts++;
    return lockFreeAfter >= 0 && attempt >= lockFreeAfter;
  }
  std::optional<os::RunningCopy> findRunningCopy() override { return running; }
  bool sendShow() override {
    sent.push_back("show");
    return running.has_value();
  }
  bool sendEndSession() override {
    sent.push_back("endsession");
    return running.has_value();
  }
  bool terminate(uint32_t pid) override {
    sent.push_back("terminate " + std::to_string(pid));
    return terminateWorks;
  }
  bool serveControl(os::ControlHandlers) override { return true; }
  void publishAddress(const std::string& url) override { published = url; }
  void withdrawAddress() override { published.clear(); }
};

}  // namespace fakes
