#pragma once
#include <string>
#include <vector>

#include "os/platform.h"

namespace app {

// Runs the program: single instance, settings, server, tasks. Returns only when another
// copy keeps running or no port could be bound; otherwise the process ends in quitApp.
int runProgram(const std::vector<std::string>& args, os::Platform& platform);

}  // namespace app
