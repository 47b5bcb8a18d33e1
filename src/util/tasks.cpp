#include "util/tasks.h"

#include <thread>

namespace util {

void startTask(std::string name, std::function<void()> fn) {
  try {
    std::thread([name = std::move(name), fn = std::move(fn)] {
      try {
        fn();
      } catch (...) {
        // A task's failure is its own; the program goes on.
      }
    }).detach();
  } catch (...) {
    // No thread could be made: the feature that asked for it does not run.
  }
}

}  // namespace util
