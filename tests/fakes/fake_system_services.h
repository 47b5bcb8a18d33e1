#pragma once
// System services as a set of pids; every question is counted.
#include <map>
#include <set>

#include "os/system_services.h"

namespace fakes {

class FakeSystemServices : public os::SystemServices {
 public:
  std::set<uint32_t> services;
  std::map<uint32_t, int> asked;  // pid -> how often

  bool isSystemService(uint32_t pid, int64_t) override {
    asked[pid]++;
    return services.count(pid) > 0;
  }
};

}  // namespace fakes
