/*
 * Answers each system query with a field the test sets, records the root last asked for disk space
 * and counts readings.
 */
#pragma once
// System readings set by the test; each read hands out `next` as it stands.
#include "os/counters.h"

namespace fakes {

class FakeCounters final : public os::Counters {
 public:
  os::CounterReading next;
  os::PowerStatus power{true, false, false, 255};
  // Empty by default, so diskSpace reports nothing until a test sets it; uptime below works the
  // same way.
  std::optional<os::DiskSpace> space;
  std::string drive = "C:";
  std::string root = "C:\\";
  os::HardwareFacts facts;
  std::optional<util::Millis> up;
  int reads = 0;
  std::string lastSpaceRoot;

  // Copies next whole on each call, so every read returns the same values until the test changes
  // next; only this call adds to reads.
  void read(os::CounterReading& out) override {
    ++reads;
    out = next;
  }
  os::PowerStatus powerStatus() override { return power; }
  std::optional<os::DiskSpace> diskSpace(const std::string& r) override {
    lastSpaceRoot = r;
    return space;
  }
  std::string systemDrive() override { return drive; }
  std::string systemRoot() override { return root; }
  os::HardwareFacts hardwareFacts() override { return facts; }
  std::optional<util::Millis> uptime() override { return up; }
};

}  // namespace fakes
