// Running programs: hidden console tools, elevated programs and detached programs.
#include <windows.h>

#include "os/windows/elevation.h"
#include "os/windows/error_text.h"
#include "os/windows/factory.h"
#include "os/windows/parse/command_line.h"
#include "os/windows/run_hidden.h"
#include "os/windows/start_detached.h"
#include "os/windows/text.h"

namespace os::win {

namespace {

// Each call is handed to a Windows helper.
class WinPrograms final : public Programs {
 public:
  RunResult runHidden(const std::string& program, const std::vector<std::string>& args) override {
    return win::runHidden(program, args);
  }
  bool runElevated(const std::string& program, const std::vector<std::string>& args) override {
    // The elevated forms take a single command line, so the arguments are first joined into one
    // with joinArgs.
    return win::runElevated(program, joinArgs(args));
  }
  bool runElevatedNoWait(const std::string& program,
                         const std::vector<std::string>& args) override {
    return win::runElevatedNoWait(program, joinArgs(args));
  }
  std::string startDetached(const std::string& exe, const std::vector<std::string>& args) override {
    // CREATE_NEW_PROCESS_GROUP puts the new process at the head of its own console process group.
    // CREATE_UNICODE_ENVIRONMENT marks the environment block as UTF-16.
    return startDetachedProgram(exe, args, CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT);
  }
};

}  // namespace

std::unique_ptr<Programs> makePrograms() { return std::make_unique<WinPrograms>(); }

}  // namespace os::win

namespace os {

// taskkill without /F asks the process to close instead of ending it by force.
ProgramCall closeRequest(uint32_t pid) { return {"taskkill", {"/PID", std::to_string(pid)}}; }

}  // namespace os
