#pragma once
// Every long-running or background job is a task: a detached thread started here,
// which catches whatever escapes it so that one failing job never ends the program.
#include <functional>
#include <string>

namespace util {

void startTask(std::string name, std::function<void()> fn);

}  // namespace util
