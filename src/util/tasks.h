#pragma once
// Every long-running or background job is a task: a thread started here, which catches
// whatever escapes it so that one failing job never ends the program.
//
// Long work takes a StopToken and looks at it between steps; at quit, stopTasks asks every
// such task to stop and waits for them up to a deadline. A task that takes no token is
// never waited for: it is a short job, or one that the process may end at any moment.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace util {

struct TaskState;

// Whether a stop was asked for, and a sleep that a stop cuts short.
class StopToken {
 public:
  StopToken();  // never asked to stop
  explicit StopToken(std::shared_ptr<TaskState> state);

  bool stopRequested() const;
  // Sleeps up to d; true when it returned early because a stop was asked for.
  bool sleepFor(std::chrono::milliseconds d) const;
  // Runs wake once when a stop is asked for (at once if it already was), on the thread
  // that asks: for a task that waits in a loop of its own (an event loop, an accept),
  // which wake must only nudge (write an eventfd, post a cancel), never block.
  void onStop(std::function<void()> wake) const;

 private:
  std::shared_ptr<TaskState> state_;
};

// A stop signal owned by its caller (tests, a loop run outside a task).
class StopSource {
 public:
  StopSource();
  StopToken token() const;
  void requestStop();

 private:
  std::shared_ptr<TaskState> state_;
};

void startTask(std::string name, std::function<void()> fn);
void startTask(std::string name, std::function<void(const StopToken&)> fn);

// Asks every task that took a token to stop and waits until they ended or the deadline
// passed; the calling task itself is not waited for. The names of those still running.
std::vector<std::string> stopTasks(std::chrono::milliseconds deadline);

// The tasks with a token that run now (for tests and the quit log).
size_t stoppableTasksRunning();

}  // namespace util
