#pragma once
// Starting and reaping child processes without a shell, a terminal or inherited state.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace os::lnx {

struct ChildStart {
  pid_t pid = -1;
  int error = 0;  // errno when the program could not be started
  bool started() const { return pid > 0; }
};

// Starts program (looked up on PATH when it has no '/') with args, each passed as one
// argument. The child gets a session of its own (so no controlling terminal), stdin
// from /dev/null, stdout and stderr on outputFd (or /dev/null when -1), no other
// descriptors, an empty signal mask and default signal actions: the parent blocks its
// quit signals and ignores SIGPIPE, and children must not inherit either. With
// environment, the child gets exactly those "NAME=value" entries instead of ours.
ChildStart startChild(const std::string& program, const std::vector<std::string>& args,
                      int outputFd = -1, const std::vector<std::string>* environment = nullptr);

// Waits for the child to end and reaps it: its raw wait status, or none on failure.
std::optional<int> reapChild(pid_t pid);
// As reapChild, but gives up after limit; the child is then left running and unreaped.
std::optional<int> reapChildWithin(pid_t pid, std::chrono::milliseconds limit);
// Reaps the child on a task of its own so that no zombie stays behind.
void reapInBackground(pid_t pid);

// "" for exit status 0, else "exit status N" or "killed by signal N (name)".
std::string describeExit(int status);

// A descriptor that becomes readable when the process has ended (also as an unreaped
// zombie); -1 when the process is gone or the kernel lacks pidfds (errno tells).
int openPidFd(pid_t pid);
// True when the process behind pidfd ended within limit.
bool waitPidFd(int pidfd, std::chrono::milliseconds limit);
// Sends a signal through a pidfd, which cannot hit a recycled pid.
bool signalPidFd(int pidfd, int sig);

}  // namespace os::lnx
