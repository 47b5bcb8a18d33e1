#pragma once
// A fixed number of workers taking jobs from one queue in order: look-ups never get a
// thread each, and never more run at once than there are workers. Workers are tasks that
// start with the first job and end when a stop is asked for or the queue is closed.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "util/tasks.h"

namespace network {

class LookupQueue {
 public:
  LookupQueue(size_t workers, std::string name);
  // Drops the jobs not started and waits for the running ones (each has its own limit).
  ~LookupQueue();
  LookupQueue(const LookupQueue&) = delete;
  LookupQueue& operator=(const LookupQueue&) = delete;

  void push(std::function<void()> job);

  // The most jobs that ran at the same time so far, and the jobs waiting now.
  size_t mostAtOnce() const;
  size_t waiting() const;

 private:
  struct Shared {
    std::mutex mu;
    std::condition_variable changed;
    std::deque<std::function<void()>> jobs;
    size_t running = 0, most = 0, workers = 0;
    bool closed = false;
  };
  static void work(const std::shared_ptr<Shared>& s, const util::StopToken& stop);

  size_t size_;
  std::string name_;
  std::shared_ptr<Shared> s_;
};

}  // namespace network
