#pragma once
// Starting a program that runs on its own: nothing inherited, never waited for.
#include <windows.h>

#include <string>
#include <vector>

namespace os::win {

// Starts exe with args, each quoted as one argument, with the caller's creation flags.
// Empty when it started, else why not.
std::string startDetachedProgram(const std::string& exe, const std::vector<std::string>& args,
                                 DWORD creationFlags);

}  // namespace os::win
