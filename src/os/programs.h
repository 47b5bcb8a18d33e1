#pragma once
// Running other programs: hidden console tools, and programs with administrator rights.
#include <string>
#include <vector>

namespace os {

struct RunResult {
  std::string output;  // standard output and standard error, in the order written
  std::string error;   // empty on success; else why it failed to start or its exit code
  bool ok() const { return error.empty(); }
};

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
};

}  // namespace os
