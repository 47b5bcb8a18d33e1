/*
 * LookupQueue runs pushed jobs in order on at most size_ worker tasks. The tasks are started by
 * push only when the busy and waiting work outnumbers the idle workers. Queue, counters and flags
 * live in one Shared block under one mutex, and each worker holds its own shared_ptr to it.
 * Workers run jobs outside the lock and record the peak of running jobs. The destructor closes the
 * queue, drops waiting jobs and waits until none is running.
 */
#include "network/lookup_queue.h"

#include <chrono>

#include "util/tasks.h"

namespace network {

LookupQueue::LookupQueue(size_t workers, std::string name)
    : size_(workers), name_(std::move(name)), s_(std::make_shared<Shared>()) {}

LookupQueue::~LookupQueue() {
  std::unique_lock<std::mutex> lock(s_->mu);
  s_->closed = true;
  s_->jobs.clear();
  s_->changed.notify_all();
  // It waits on running, not on workers. Idle workers leave once they see closed and keep Shared
  // alive through their own copy.
  s_->changed.wait(lock, [&] { return s_->running == 0; });
}

void LookupQueue::work(const std::shared_ptr<Shared>& s, const util::StopToken& stop) {
  std::unique_lock<std::mutex> lock(s->mu);
  while (true) {
    // A stop cannot wake the wait, so the worker looks at it every quarter second.
    s->changed.wait_for(lock, std::chrono::milliseconds(250),
                        [&] { return s->closed || !s->jobs.empty(); });
    // closed is checked before the queue, so a closed worker leaves even if jobs remain.
    if (s->closed || stop.stopRequested()) break;
    if (s->jobs.empty()) continue;
    std::function<void()> job = std::move(s->jobs.front());
    s->jobs.pop_front();
    ++s->running;
    if (s->running > s->most) s->most = s->running;
    lock.unlock();
    // A throwing job is swallowed, so running is still decremented and the worker keeps going.
    try {
      job();
    } catch (...) {
    }
    // The job and whatever it captured are destroyed before the mutex is retaken.
    job = nullptr;
    lock.lock();
    --s->running;
    s->changed.notify_all();
  }
  --s->workers;
}

void LookupQueue::push(std::function<void()> job) {
  bool startOne = false;
  {
    std::lock_guard<std::mutex> lock(s_->mu);
    if (s_->closed) return;
    s_->jobs.push_back(std::move(job));
    // Another worker only while the busy ones and the waiting jobs outnumber the idle.
    if (s_->workers < size_ && s_->workers < s_->running + s_->jobs.size()) {
      ++s_->workers;
      startOne = true;
    }
    s_->changed.notify_one();
  }
  if (startOne) {
    std::shared_ptr<Shared> s = s_;
    util::startTask(name_, [s](const util::StopToken& stop) { work(s, stop); });
  }
}

size_t LookupQueue::mostAtOnce() const {
  std::lock_guard<std::mutex> lock(s_->mu);
  return s_->most;
}

size_t LookupQueue::waiting() const {
  std::lock_guard<std::mutex> lock(s_->mu);
  return s_->jobs.size();
}

}  // namespace network
