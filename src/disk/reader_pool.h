#pragma once
// The walk's extra directory readers: a fixed number of slots taken without waiting. A
// job is handed over only into a slot taken first, and each slot has a thread of its own,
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

  // Whether a slot looks free (a hint: another reader may take it first).
  bool hasFree() const { return free_.load(std::memory_order_relaxed) > 0; }
  // Takes a free slot and true; false at once when every slot is taken.
  bool tryReserve();
  // Gives back a slot taken but not used.
  void unreserve() { free_.fetch_add(1); }
  // Runs job on the slot taken by tryReserve.
  void run(std::function<void()> job);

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
