#include "util/tasks.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace util {

struct TaskState {
  std::string name;
  bool stop = false;                        // guarded by the tasks lock
  std::vector<std::function<void()>> wakes;  // likewise; run once, when stop becomes true
};

namespace {

// All stoppable tasks, and the lock that guards them and every TaskState's stop flag.
struct Tasks {
  std::mutex mu;
  std::condition_variable changed;  // a task ended or a stop was asked for
  std::list<std::shared_ptr<TaskState>> running;
};

Tasks& tasks() {
  // Never destroyed: detached tasks may still end while the process exits.
  static Tasks* t = new Tasks;
  return *t;
}

thread_local TaskState* currentTask = nullptr;

// Marks state stopped under the tasks lock; the wakes it had, to run outside the lock.
std::vector<std::function<void()>> markStopped(TaskState& state) {
  state.stop = true;
  return std::exchange(state.wakes, {});
}

void runWakes(std::vector<std::function<void()>>& wakes) {
  for (auto& w : wakes) {
    try {
      w();
    } catch (...) {
      // A wake that fails leaves its task to notice the stop on its own.
    }
  }
}

// False when no thread could be made: the feature that asked for it does not run.
bool launch(std::string name, std::function<void()> body) {
  try {
    std::thread([name = std::move(name), body = std::move(body)] {
      try {
        body();
      } catch (...) {
        // A task's failure is its own; the program goes on.
      }
    }).detach();
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

StopToken::StopToken() : state_(std::make_shared<TaskState>()) {}
StopToken::StopToken(std::shared_ptr<TaskState> state) : state_(std::move(state)) {}

bool StopToken::stopRequested() const {
  std::lock_guard lock(tasks().mu);
  return state_->stop;
}

bool StopToken::sleepFor(std::chrono::milliseconds d) const {
  std::unique_lock lock(tasks().mu);
  return tasks().changed.wait_for(lock, d, [this] { return state_->stop; });
}

void StopToken::onStop(std::function<void()> wake) const {
  {
    std::lock_guard lock(tasks().mu);
    if (!state_->stop) {
      state_->wakes.push_back(std::move(wake));
      return;
    }
  }
  std::vector<std::function<void()>> now{std::move(wake)};
  runWakes(now);
}

StopSource::StopSource() : state_(std::make_shared<TaskState>()) {}
StopToken StopSource::token() const { return StopToken(state_); }
void StopSource::requestStop() {
  std::vector<std::function<void()>> wakes;
  {
    std::lock_guard lock(tasks().mu);
    wakes = markStopped(*state_);
  }
  tasks().changed.notify_all();
  runWakes(wakes);
}

void startTask(std::string name, std::function<void()> fn) {
  launch(std::move(name), std::move(fn));
}

void startTask(std::string name, std::function<void(const StopToken&)> fn) {
  auto state = std::make_shared<TaskState>();
  state->name = name;
  std::list<std::shared_ptr<TaskState>>::iterator entry;
  {
    std::lock_guard lock(tasks().mu);
    entry = tasks().running.insert(tasks().running.end(), state);
  }
  const bool started = launch(std::move(name), [state, entry, fn = std::move(fn)] {
    struct Leave {
      std::list<std::shared_ptr<TaskState>>::iterator entry;
      ~Leave() {
        currentTask = nullptr;
        {
          std::lock_guard lock(tasks().mu);
          tasks().running.erase(entry);
        }
        tasks().changed.notify_all();
      }
    } leave{entry};
    currentTask = state.get();
    fn(StopToken(state));
  });
  if (!started) {
    std::lock_guard lock(tasks().mu);
    tasks().running.erase(entry);
  }
}

std::vector<std::string> stopTasks(std::chrono::milliseconds deadline) {
  Tasks& t = tasks();
  const TaskState* self = currentTask;
  auto othersRunning = [&] {
    return std::any_of(t.running.begin(), t.running.end(),
                       [&](const auto& s) { return s.get() != self; });
  };
  std::unique_lock lock(t.mu);
  std::vector<std::function<void()>> wakes;
  for (auto& s : t.running) {
    auto w = markStopped(*s);
    std::move(w.begin(), w.end(), std::back_inserter(wakes));
  }
  t.changed.notify_all();
  lock.unlock();
  runWakes(wakes);
  lock.lock();
  t.changed.wait_for(lock, deadline, [&] { return !othersRunning(); });
  std::vector<std::string> left;
  for (const auto& s : t.running)
    if (s.get() != self) left.push_back(s->name);
  return left;
}

size_t stoppableTasksRunning() {
  std::lock_guard lock(tasks().mu);
  return tasks().running.size();
}

}  // namespace util
