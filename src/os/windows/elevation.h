#pragma once
// Administrator rights: asking for them (Windows shows its consent prompt) and
// knowing whether we have them.
#include <string>

namespace os::win {

// Starts the program with administrator rights, hidden, and waits for it: true only
// when it ended with exit code 0 within the time limit (60 s unless a test says less).
// A refused prompt, a failed start or a program still running at the limit give false.
bool runElevated(const std::string& program, const std::string& args, unsigned long timeoutMs = 60000);

// Starts the program with administrator rights, shown normally, without waiting: true
// when the system started it.
bool runElevatedNoWait(const std::string& program, const std::string& args);

// True when this process runs with administrator rights; a non-elevated administrator
// under User Account Control does not count.
bool isAdmin();

}  // namespace os::win
