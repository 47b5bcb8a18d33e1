#include "disk/reader_pool.h"

namespace disk {

ReaderPool::ReaderPool(int slots) : slots_(slots), free_(slots) {}

ReaderPool::~ReaderPool() {
  {
    std::lock_guard lock(mu_);
    closing_ = true;
  }
  cv_.notify_all();
  for (std::thread& t : threads_) t.join();
}

bool ReaderPool::tryReserve() {
  int f = free_.load();
  do {
    if (f <= 0) return false;
  } while (!free_.compare_exchange_weak(f, f - 1));
  const int busy = slots_ - (f - 1);
  int most = mostAtOnce_.load();
  while (busy > most && !mostAtOnce_.compare_exchange_weak(most, busy)) {
  }
  return true;
}

void ReaderPool::run(std::function<void()> job) {
  {
    std::lock_guard lock(mu_);
    jobs_.push_back(std::move(job));
    // Threads are started as slots are first used, one per slot at most: every job queued
    // holds a slot, so a thread is idle or one more may start.
    const int busy = slots_ - free_.load();
    if (int(threads_.size()) < busy && threads_.size() < size_t(slots_))
      threads_.emplace_back([this] { serve(); });
  }
  cv_.notify_one();
}

void ReaderPool::serve() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [this] { return closing_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    try {
      job();
    } catch (...) {
      // A job reports through its own result; nothing may end the reader.
    }
    free_.fetch_add(1);
  }
}

}  // namespace disk
