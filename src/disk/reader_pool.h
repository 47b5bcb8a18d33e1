#pragma once
// The walk's extra directory readers: a fixed number of slots taken without waiting. A
// job is handed over only together with a slot, and each slot has a thread of its own,
// so a handed-over job always starts at once and no reader ever waits for a slot: when
// none is free the caller does the work itself.
//
// The threads belong to one walk: they are started with it and joined before it
// returns, so the walk's task (which quit waits for) covers them.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace disk {

class ReaderPool {
 public:
  explicit ReaderPool(int slots);
  ~ReaderPool();  // waits for the running jobs
  ReaderPool(const ReaderPool&) = delete;
  ReaderPool& operator=(const ReaderPool&) = delete;

  // Runs job on a free reader and true; false at once when every slot is taken.
  bool trySubmit(std::function<void()>& job);

  // The most jobs that ran at the same time (for tests).
  int mostAtOnce() const { return mostAtOnce_.load(); }

 private:
  void serve();

  const int slots_;
  std::atomic<int> free_;
  std::atomic<int> mostAtOnce_{0};
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace disk
