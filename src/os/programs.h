#pragma once
// Running other programs: hidden console tools, and programs with administrator rights.
#include <cstdint>
#include <string>
#include <vector>

namespace os {

struct RunResult {
  std::string output;  // standard output and standard error, in the order written
  std::string error;   // empty on success; else why it failed to start or its exit code
  bool ok() const { return error.empty(); }
};

// One program to run, with its arguments.
struct ProgramCall {
  std::string program;
  std::vector<std::string> args;
};

// The command that asks a process to close as a user would, never forcing it:
// "taskkill /PID <pid>" on Windows, "kill -TERM <pid>" on Linux.
ProgramCall closeRequest(uint32_t pid);

class Programs {
 public:
  virtual ~Programs() = default;
  // Runs a program (looked up on the search path when the name has no folder) without
  // a window or terminal and waits for it. Each argument is passed as one argument.
  virtual RunResult runHidden(const std::string& program, const std::vector<std::string>& args) = 0;
  // Runs with administrator rights and waits up to 60 s: true when it ended with code 0.
  virtual bool runElevated(const std::string& program, const std::vector<std::string>& args) = 0;
  // Starts with administrator rights without waiting: true when it was started.
  virtual bool runElevatedNoWait(const std::string& program, const std::vector<std::string>& args) = 0;
  // Starts a program with the user's rights and lets it run on its own: no wait, no
  // console, nothing inherited but the environment (Linux: a session of its own, every
  // descriptor closed). Empty when it started, else why not.
  virtual std::string startDetached(const std::string& exe, const std::vector<std::string>& args) = 0;
};

}  // namespace os
