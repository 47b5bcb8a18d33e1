#include "util/tasks.h"

#include <algorithm>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace util {

struct TaskState {
  std::string name;
  bool stop = false;  // guarded by the tasks lock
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

StopSource::StopSource() : state_(std::make_shared<TaskState>()) {}
StopToken StopSource::token() const { return StopToken(state_); }
void StopSource::requestStop() {
  {
    std::lock_guard lock(tasks().mu);
    state_->stop = true;
  }
  tasks().changed.notify_all();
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
  for (auto& s : t.running) s->stop = true;
  t.changed.notify_all();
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
