#pragma once
// Reverse name look-ups through the system's resolver.
#include <chrono>
#include <memory>
#include <string>

namespace os {

class Resolver {
 public:
  virtual ~Resolver() = default;
  // The first name of the address (canonical text), without a trailing dot; empty when
  // there is none, the look-up failed or it took longer than limit. Returns by the limit
  // even when the system's look-up is stuck: that one finishes on a thread of its own, and
  // while too many are stuck, further calls answer empty at once.
  virtual std::string nameOf(const std::string& address, std::chrono::milliseconds limit) = 0;
};

}  // namespace os
