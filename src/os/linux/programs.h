#pragma once
// Linux: hidden programs through posix_spawn, elevation through pkexec.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "os/programs.h"

namespace os::lnx {

struct ProgramsOptions {
  // The program that asks for administrator rights and runs its arguments as root.
  std::string elevator = "pkexec";
  // Whether this process already has the rights; none: ask geteuid().
  std::optional<bool> asRoot;
  // How long runElevated waits before it gives up and ends the program.
  std::chrono::milliseconds elevatedLimit{60000};
  // Output kept by runHidden; the rest is read and dropped so the program never blocks.
  size_t outputCap = 16u << 20;
};

class LinuxPrograms final : public Programs {
 public:
  explicit LinuxPrograms(ProgramsOptions options = {});

  RunResult runHidden(const std::string& program, const std::vector<std::string>& args) override;
  bool runElevated(const std::string& program, const std::vector<std::string>& args) override;
  bool runElevatedNoWait(const std::string& program, const std::vector<std::string>& args) override;
  std::string startDetached(const std::string& exe, const std::vector<std::string>& args) override;

 private:
  // The command that runs program with administrator rights: itself when we are root,
  // else the elevator with the program's full path. False when the program isn't found.
  bool elevatedCommand(const std::string& program, const std::vector<std::string>& args,
                       std::string& command, std::vector<std::string>& commandArgs) const;

  ProgramsOptions options_;
};

// Starts a program that runs on its own (the body of Programs::startDetached). Empty when
// it started, else why not.
std::string startDetachedProgram(const std::string& exe, const std::vector<std::string>& args);

// The full path of a program as execvp would find it; the name itself when it has a
// '/'; empty when it is not on PATH.
std::string findOnPath(const std::string& program);

}  // namespace os::lnx
