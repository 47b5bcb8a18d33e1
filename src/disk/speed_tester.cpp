/*
 * Runs drive speed tests one at a time on a single worker task. enqueue adds letters under mu and
 * starts the worker only when the tester was idle. work pops each letter, looks the drive up
 * afresh, calls run, and records the error or saves the result. run writes and then reads a test
 * file in aligned blocks, reporting progress through setProgress. The destructor sets closing_,
 * clears the queue and waits until the worker clears workerRunning_.
 */
#include "disk/speed_tester.h"

#include <algorithm>
#include <memory>

#include "disk/list_drives.h"

namespace disk {

namespace {

// The test block: kTestBlock bytes at an address aligned as asked, byte i holding
// 7 × i modulo 256.
class TestBlock {
 public:
  explicit TestBlock(size_t align) : storage_(kTestBlock + align) {
    const auto at = reinterpret_cast<uintptr_t>(storage_.data());
    // Skips to the next aligned address inside storage_, which has align spare bytes for this;
    // with at % align of 3 and align 4096, 4093 bytes are skipped. The outer modulo gives 0 when
    // storage_ is already aligned.
    data_ = storage_.data() + (align - at % align) % align;
    for (size_t i = 0; i < kTestBlock; ++i) data_[i] = char(uint8_t((7 * i) % 256));
  }
  char* data() { return data_; }

 private:
  std::vector<char> storage_;
  char* data_ = nullptr;
};

double seconds(util::MonoTime from, util::MonoTime to) {
  return std::chrono::duration<double>(to - from).count();
}

SpeedOutcome failed(const char* text) { return SpeedOutcome{false, text, {}}; }

}  // namespace

SpeedTester::SpeedTester(os::Drives& drives, util::Clock& clock, SaveResult save,
                         StartWorker start)
    : drives_(drives), clock_(clock), save_(std::move(save)), start_(std::move(start)) {
  if (!start_) {
    start_ = [](std::function<void(const util::StopToken&)> fn) {
      util::startTask("drive speed test", std::move(fn));
    };
  }
}

SpeedTester::~SpeedTester() {
  std::unique_lock lock(mu);
  closing_ = true;
  queue.clear();
  // Waits under mu until work returns; with the queue cleared and closing_ set, the worker stops
  // at its next check.
  changed_.wait(lock, [this] { return !workerRunning_; });
}

void SpeedTester::enqueue(const std::vector<std::string>& letters) {
  bool wasIdle;
  {
    std::lock_guard lock(mu);
    if (closing_) return;
    // wasIdle is taken before letters are added, so a call while a worker runs only lengthens its
    // queue.
    wasIdle = testing.empty() && queue.empty() && !workerRunning_;
    for (const std::string& l : letters) {
      if (l.empty() || l == testing) continue;
      if (std::find(queue.begin(), queue.end(), l) != queue.end()) continue;
      queue.push_back(l);
    }
    if (!wasIdle || queue.empty()) return;
    // Set under the lock before start_, so a concurrent enqueue sees a busy tester and starts no
    // second worker.
    workerRunning_ = true;
  }
  start_([this](const util::StopToken& stop) { work(stop); });
}

TesterState SpeedTester::state() const {
  std::lock_guard lock(mu);
  return TesterState{testing, phase, progress, {queue.begin(), queue.end()}, lastErr};
}

bool SpeedTester::waitIdle(std::chrono::milliseconds deadline) const {
  std::unique_lock lock(mu);
  return changed_.wait_for(lock, deadline, [this] { return !workerRunning_; });
}

void SpeedTester::setProgress(const char* p, double value) {
  std::lock_guard lock(mu);
  phase = p;
  progress = value;
}

void SpeedTester::work(const util::StopToken& stop) {
  for (;;) {
    std::string letter;
    {
      std::lock_guard lock(mu);
      // Clearing testing and queue here lets state() show idle and lets the next enqueue start a
      // fresh worker.
      if (queue.empty() || closing_ || stop.stopRequested()) {
        testing.clear();
        queue.clear();
        workerRunning_ = false;
        changed_.notify_all();
        return;
      }
      letter = queue.front();
      queue.pop_front();
      testing = letter;
      progress = 0;
      phase = "Writing";
    }
    std::vector<Drive> all = listDrives(drives_);
    auto it = std::find_if(all.begin(), all.end(), [&](const Drive& d) { return d.Letter == letter; });
    if (it == all.end()) continue;  // gone since it was queued
    SpeedOutcome out = run(*it, stop);
    {
      std::lock_guard lock(mu);
      if (stop.stopRequested() || closing_) continue;  // ended by the quit: nothing learned
      if (out.ok) {
        lastErr.erase(letter);
      } else {
        lastErr[letter] = out.error;
      }
    }
    // Called after mu is released, so the save's own locking never nests inside mu.
    if (out.ok && save_) save_(it->resultKey(), out.result);
  }
}

SpeedOutcome SpeedTester::run(const Drive& drive, const util::StopToken& stop) {
  // kTestMinFree is three times the 512 MiB test file.
  if (drive.Free < kTestMinFree) return failed(kNoSpace);
  os::DriveFacts facts;
  facts.letter = drive.Letter;
  facts.root = drive.Root;
  facts.isSystem = drive.IsSystem;
  facts.fs = drive.FS;
  std::unique_ptr<os::TestFile> file = drives_.createTestFile(facts);
  if (!file) return failed(kCantWrite);
  // The block must be aligned at least as strictly as the file asks and divide kTestBlock evenly;
  // 4096 divides 8 MiB 2048 times.
  const size_t align = std::max(kTestBlockAlign, file->alignment());
  if (align > kTestBlock || kTestBlock % align != 0) return failed(kCantWrite);
  TestBlock block(align);

  const util::MonoTime writeStart = clock_.monotonic();
  int64_t written = 0;
  while (written < kTestBytes) {
    if (stop.stopRequested() || closing_) return failed(kUnfinished);
    const int64_t n = file->write(block.data(), kTestBlock);
    if (n <= 0) return failed(kWriteFailed);
    written += n;
    // Writing fills the first half of progress: 256 of 512 MiB gives 0.25.
    setProgress("Writing", double(std::min(written, kTestBytes)) / double(kTestBytes) * 0.5);
  }
  file->finishWriting();
  const double writeSeconds = seconds(writeStart, clock_.monotonic());

  if (!file->openForReading()) return failed(kReadFailed);
  const util::MonoTime readStart = clock_.monotonic();
  int64_t read = 0;
  while (read < kTestBytes) {
    if (stop.stopRequested() || closing_) return failed(kUnfinished);
    const int64_t n = file->read(block.data(), kTestBlock);
    // A read of zero or less ends the loop; the test then fails only if nothing at all was read.
    if (n <= 0) break;
    read += n;
    setProgress("Reading", 0.5 + double(std::min(read, kTestBytes)) / double(kTestBytes) * 0.5);
  }
  file.reset();  // closes and removes it; the closing belongs to the read time
  const double readSeconds = seconds(readStart, clock_.monotonic());

  if (read <= 0 || writeSeconds <= 0 || readSeconds <= 0) return failed(kUnfinished);
  SpeedOutcome out;
  out.ok = true;
  // In MiB per second: 512 MiB written in 2 seconds gives 256.
  out.result.WriteMBs = double(written) / 1048576.0 / writeSeconds;
  out.result.ReadMBs = double(read) / 1048576.0 / readSeconds;
  out.result.Date = clock_.now();
  return out;
}

}  // namespace disk
