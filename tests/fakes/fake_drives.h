#pragma once
// Drives in memory, and a test file that takes as long as the test says on the test's
// clock and can fail at a chosen step. Counts the files alive, so a test sees none stay.
#include <algorithm>
#include <atomic>
#include <memory>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "os/drives.h"
#include "util/clock.h"

namespace fakes {

class ManualClock;

struct FakeTestFileScript {
  bool createFails = false;
  int64_t failWriteAt = -1;   // the write that fails (0 = the first), -1: none
  bool writeReturnsZero = false;
  bool openForReadingFails = false;
  int64_t readEndsAfter = -1;  // reads that return data before the end, -1: all
  util::Millis perWrite{50};   // clock time each block takes
  util::Millis perRead{25};
  size_t alignment = 4096;
};

class FakeDrives final : public os::Drives {
 public:
  explicit FakeDrives(util::Clock* clock = nullptr) : clock_(clock) {}

  std::vector<os::DriveFacts> drives;
  FakeTestFileScript script;
  // Runs before each block written (tests hold the worker there).
  std::function<void(int64_t block)> onWrite;
  std::function<void(int64_t block)> onRead;

  std::vector<os::DriveFacts> list() override {
    std::lock_guard lock(mu_);
    ++lists;
    return drives;
  }
  std::unique_ptr<os::TestFile> createTestFile(const os::DriveFacts& drive) override;
  void removeLeftovers() override { ++leftoverSweeps; }

  void setDrives(std::vector<os::DriveFacts> d) {
    std::lock_guard lock(mu_);
    drives = std::move(d);
  }

  std::atomic<int> lists{0}, created{0}, alive{0}, leftoverSweeps{0};
  std::vector<std::string> createdOn;  // letters, in order
  std::vector<bool> alignedBuffers;    // per write: the buffer met the alignment asked
  std::string firstBlock;              // the head of the first block written

  util::Clock* clock_;
  std::mutex mu_;
};

class FakeTestFile final : public os::TestFile {
 public:
  FakeTestFile(FakeDrives& owner, FakeTestFileScript script) : owner_(owner), s_(script) {
    ++owner_.alive;
  }
  ~FakeTestFile() override { --owner_.alive; }
  size_t alignment() const override { return s_.alignment; }
  int64_t write(const char* data, size_t length) override {
    if (owner_.onWrite) owner_.onWrite(writes_);
    owner_.alignedBuffers.push_back(reinterpret_cast<uintptr_t>(data) % s_.alignment == 0);
    const int64_t i = writes_++;
    tick(s_.perWrite);
    if (i == s_.failWriteAt) return s_.writeReturnsZero ? 0 : -1;
    if (i == 0) owner_.firstBlock.assign(data, data + std::min<size_t>(length, 600));
    size_ += int64_t(length);
    return int64_t(length);
  }
  void finishWriting() override {}
  bool openForReading() override { return !s_.openForReadingFails; }
  int64_t read(char*, size_t length) override {
    if (s_.readEndsAfter >= 0 && reads_ >= s_.readEndsAfter) return 0;
    if (readPos_ >= size_) return 0;
    if (owner_.onRead) owner_.onRead(reads_);
    ++reads_;
    tick(s_.perRead);
    const int64_t n = std::min<int64_t>(int64_t(length), size_ - readPos_);
    readPos_ += n;
    return n;
  }

 private:
  void tick(util::Millis d);
  FakeDrives& owner_;
  FakeTestFileScript s_;
  int64_t writes_ = 0, reads_ = 0, size_ = 0, readPos_ = 0;
};

}  // namespace fakes
