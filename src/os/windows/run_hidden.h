#pragma once
// Running a console tool without a window and collecting what it prints.
#include <string>
#include <vector>

#include "os/programs.h"

namespace os::win {

// Runs the program (searched for on PATH when the name has no folder) with each
// argument quoted as one argument, hidden and without a console window. Standard output
// and standard error share one pipe, so the text keeps the order it was written in; the
// bytes are returned as the program wrote them. The error is set when the program could
// not be started or ended with a non-zero exit code (the output is kept either way).
RunResult runHidden(const std::string& program, const std::vector<std::string>& args);

// The full path runHidden would start for the name; empty when none is found.
std::string findProgram(const std::string& program);

}  // namespace os::win
