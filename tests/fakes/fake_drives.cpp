/*
 * Makes fake test files that follow the shared script and moves a manual clock forward as they
 * write and read.
 */
#include "fakes/fake_drives.h"

#include "fakes/manual_clock.h"

namespace fakes {

std::unique_ptr<os::TestFile> FakeDrives::createTestFile(const os::DriveFacts& drive) {
  {
    std::lock_guard lock(mu_);
    // Recorded even when creation then fails, so createdOn lists every attempt while created
    // counts only the files made.
    createdOn.push_back(drive.letter);
  }
  if (script.createFails) return nullptr;
  ++created;
  return std::make_unique<FakeTestFile>(*this, script);
}

void FakeTestFile::tick(util::Millis d) {
  // With no clock or any clock other than a ManualClock, dynamic_cast gives null and time does not
  // move.
  if (auto* manual = dynamic_cast<ManualClock*>(owner_.clock_)) manual->advance(d);
}

}  // namespace fakes
