// Linux: running programs hidden (no terminal, both output streams in write order) and
// with administrator rights through pkexec.
#include "os/linux/programs.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "os/linux/child_process.h"
#include "os/linux/errno_text.h"
#include "os/linux/factory.h"
#include "os/linux/fd.h"
#include "util/paths.h"
#include "util/strings.h"

namespace os::lnx {

namespace {

constexpr int kMaxReadChunk = 64 * 1024;

void setNonBlocking(int fd) {
  int fl = ::fcntl(fd, F_GETFL);
  if (fl >= 0) ::fcntl(fd, F_SETFL, fl | O_NONBLOCK);
}

}  // namespace

std::string findOnPath(const std::string& program) {
  if (program.empty()) return {};
  if (program.find('/') != std::string::npos) return program;
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  for (const auto& dir : util::split(dirs, ':')) {
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return {};
}

LinuxPrograms::LinuxPrograms(ProgramsOptions options) : options_(std::move(options)) {}

RunResult LinuxPrograms::runHidden(const std::string& program,
                                   const std::vector<std::string>& args) {
  RunResult result;
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) {
    result.error =
        util::format("could not start %s: %s", program.c_str(), errnoText(errno).c_str());
    return result;
  }
  UniqueFd readEnd(p[0]), writeEnd(p[1]);
  // With stdin/stdout closed the pipe could land on 0..2, where the child's own
  // redirections would overwrite it.
  if (writeEnd.get() < 3) writeEnd.reset(::fcntl(writeEnd.get(), F_DUPFD_CLOEXEC, 3));

  // One pipe for both streams keeps the order in which the program wrote them.
  ChildStart child = startChild(program, args, writeEnd.get());
  writeEnd.reset();
  if (!child.started()) {
    result.error =
        util::format("could not start %s: %s", program.c_str(), errnoText(child.error).c_str());
    return result;
  }

  std::optional<int> status;
  std::string buf(kMaxReadChunk, '\0');
  auto take = [&](ssize_t n) {
    size_t room = options_.outputCap - std::min(options_.outputCap, result.output.size());
    result.output.append(buf.data(), std::min(size_t(n), room));
  };
  for (;;) {
    pollfd pf{readEnd.get(), POLLIN, 0};
    int r = ::poll(&pf, 1, 200);
    if (r < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (r == 0) {
      // A program that leaves a background child holding the pipe has still ended:
      // take what is buffered and stop waiting for an end of file that may never come.
      int st = 0;
      if (::waitpid(child.pid, &st, WNOHANG) == child.pid) {
        status = st;
        setNonBlocking(readEnd.get());
        ssize_t n;
        while ((n = ::read(readEnd.get(), buf.data(), buf.size())) > 0) take(n);
        break;
      }
      continue;
    }
    ssize_t n = ::read(readEnd.get(), buf.data(), buf.size());
    if (n > 0) {
      take(n);
      continue;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    break;  // end of file: every writer has closed the pipe
  }
  readEnd.reset();

  if (!status) status = reapChild(child.pid);
  if (!status) {
    result.error = util::format("%s: could not wait for it", program.c_str());
    return result;
  }
  result.error = describeExit(*status);
  return result;
}

bool LinuxPrograms::elevatedCommand(const std::string& program,
                                    const std::vector<std::string>& args, std::string& command,
                                    std::vector<std::string>& commandArgs) const {
  bool root = options_.asRoot.value_or(::geteuid() == 0);
  if (root) {
    command = program;
    commandArgs = args;
    return true;
  }
  // pkexec runs a full path; resolving it here runs exactly what this user's PATH names.
  std::string full = findOnPath(program);
  if (full.empty()) return false;
  if (full[0] != '/') {
    std::error_code ec;
    full = util::pathText(std::filesystem::absolute(util::fsPath(full), ec).lexically_normal());
    if (ec) return false;
  }
  command = options_.elevator;
  commandArgs.clear();
  commandArgs.push_back(full);
  commandArgs.insert(commandArgs.end(), args.begin(), args.end());
  return true;
}

bool LinuxPrograms::runElevated(const std::string& program, const std::vector<std::string>& args) {
  std::string command;
  std::vector<std::string> commandArgs;
  if (!elevatedCommand(program, args, command, commandArgs)) return false;
  ChildStart child = startChild(command, commandArgs);
  if (!child.started()) return false;
  std::optional<int> status = reapChildWithin(child.pid, options_.elevatedLimit);
  if (!status) {
    // Still running after the limit counts as failed. The child leads its own process
    // group, so this also reaches what it started (where this user may signal it).
    ::kill(-child.pid, SIGKILL);
    ::kill(child.pid, SIGKILL);
    reapInBackground(child.pid);
    return false;
  }
  // pkexec ends with 126 when the user dismissed its prompt and 127 when not authorised
  // (or no agent could ask): failures like any other non-zero code.
  return WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

bool LinuxPrograms::runElevatedNoWait(const std::string& program,
                                      const std::vector<std::string>& args) {
  std::string command;
  std::vector<std::string> commandArgs;
  if (!elevatedCommand(program, args, command, commandArgs)) return false;
  ChildStart child = startChild(command, commandArgs);
  if (!child.started()) return false;
  reapInBackground(child.pid);
  return true;
}

std::string LinuxPrograms::startDetached(const std::string& exe,
                                         const std::vector<std::string>& args) {
  return startDetachedProgram(exe, args);
}

std::string startDetachedProgram(const std::string& exe, const std::vector<std::string>& args) {
  // startChild gives the child a session of its own and closes every other descriptor;
  // it is reaped here while this process lives and adopted by init after.
  ChildStart child = startChild(exe, args);
  if (!child.started()) return errnoText(child.error);
  reapInBackground(child.pid);
  return {};
}

std::unique_ptr<Programs> makePrograms() { return std::make_unique<LinuxPrograms>(); }

}  // namespace os::lnx

namespace os {

ProgramCall closeRequest(uint32_t pid) { return {"kill", {"-TERM", std::to_string(pid)}}; }

}  // namespace os
