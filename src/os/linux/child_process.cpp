/*
 * Starts children with posix_spawnp in a fresh session with reset descriptors and signals, and
 * collects their wait status. A pid from startChild stays a zombie after it ends until one of
 * reapChild, reapChildWithin or reapInBackground waits for it. reapChildWithin waits on a pidfd
 * where the kernel offers one (openPidFd, waitPidFd) and otherwise polls waitpid until its
 * deadline. signalPidFd signals through the same kind of descriptor.
 */
#include "os/linux/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "util/clock.h"
#include "util/strings.h"
#include "util/tasks.h"

// The process's own environment, passed on when the caller gives no environment.
extern char** environ;

namespace os::lnx {

namespace {

// Signals whose disposition or mask the parent may have changed.
constexpr int kResetSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE, SIGTERM,
                                 SIGCHLD, SIGUSR1, SIGUSR2, SIGALRM};

// Destroyed on every return of startChild, including setup failures.
struct FileActions {
  posix_spawn_file_actions_t fa;
  FileActions() { posix_spawn_file_actions_init(&fa); }
  ~FileActions() { posix_spawn_file_actions_destroy(&fa); }
};

struct Attrs {
  posix_spawnattr_t at;
  Attrs() { posix_spawnattr_init(&at); }
  ~Attrs() { posix_spawnattr_destroy(&at); }
};

}  // namespace

ChildStart startChild(const std::string& program, const std::vector<std::string>& args,
                      int outputFd, const std::vector<std::string>* environment) {
  ChildStart r;
  if (program.empty()) {
    r.error = ENOENT;
    return r;
  }
  // argv[0] is program as given, then args, ending with a null; the pointers refer into the
  // caller's strings and are only used during the spawn call.
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  FileActions fa;
  // The child's stdin is /dev/null, read-only.
  int rc = posix_spawn_file_actions_addopen(&fa.fa, 0, "/dev/null", O_RDONLY, 0);
  if (rc == 0) {
    if (outputFd >= 0) {
      // outputFd is at least 3 (see callers), so these dup2s never clobber each other.
      rc = posix_spawn_file_actions_adddup2(&fa.fa, outputFd, 1);
      if (rc == 0) rc = posix_spawn_file_actions_adddup2(&fa.fa, outputFd, 2);
    } else {
      // The file actions run in order, so fd 1 is open on /dev/null before being duplicated onto
      // fd 2.
      rc = posix_spawn_file_actions_addopen(&fa.fa, 1, "/dev/null", O_WRONLY, 0);
      if (rc == 0) rc = posix_spawn_file_actions_adddup2(&fa.fa, 1, 2);
    }
  }
  // Descriptors opened by libraries without O_CLOEXEC must not leak into the child.
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&fa.fa, 3);

  Attrs at;
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int s : kResetSignals) sigaddset(&defaults, s);
  // SETSID gives a new session, SETSIGMASK applies the empty mask and SETSIGDEF returns every
  // signal of kResetSignals to its default action.
  if (rc == 0)
    rc = posix_spawnattr_setflags(
        &at.at, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  if (rc == 0) rc = posix_spawnattr_setsigmask(&at.at, &none);
  if (rc == 0) rc = posix_spawnattr_setsigdefault(&at.at, &defaults);
  // Any setup failure is reported as its error code with pid still -1, so started() is false.
  if (rc != 0) {
    r.error = rc;
    return r;
  }

  std::vector<char*> envp;
  if (environment) {
    envp.reserve(environment->size() + 1);
    for (const auto& e : *environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
  }

  pid_t pid = -1;
  // posix_spawnp searches PATH only for names without '/', as execvp does; glibc reports
  // a failed exec as its result.
  rc = posix_spawnp(&pid, program.c_str(), &fa.fa, &at.at, argv.data(),
                    environment ? envp.data() : environ);
  // A failed exec is reported here as rc, not by a child that exits.
  if (rc != 0) {
    r.error = rc;
    return r;
  }
  r.pid = pid;
  return r;
}

std::optional<int> reapChild(pid_t pid) {
  int status = 0;
  for (;;) {
    pid_t w = ::waitpid(pid, &status, 0);
    // The raw status is returned; EINTR is retried, and any other failure, such as a pid that is
    // no child or was already reaped, gives none.
    if (w == pid) return status;
    if (w < 0 && errno == EINTR) continue;
    return std::nullopt;
  }
}

std::optional<int> reapChildWithin(pid_t pid, std::chrono::milliseconds limit) {
  int pfd = openPidFd(pid);
  if (pfd >= 0) {
    bool ended = waitPidFd(pfd, limit);
    ::close(pfd);
    // Unreaped and still running; a later reap remains possible.
    if (!ended) return std::nullopt;
    // The pidfd already showed the end, so this waitpid returns at once.
    return reapChild(pid);
  }
  // Kernels before 5.3 have no pidfds: look now and then.
  util::Clock& clock = util::systemClock();
  const auto deadline = clock.monotonic() + limit;
  for (;;) {
    int status = 0;
    // WNOHANG gives 0 while the child runs, and EINTR falls through to the deadline check; with 20
    // ms sleeps a 100 ms limit means about six looks.
    pid_t w = ::waitpid(pid, &status, WNOHANG);
    if (w == pid) return status;
    if (w < 0 && errno != EINTR) return std::nullopt;
    if (clock.monotonic() >= deadline) return std::nullopt;
    ::poll(nullptr, 0, 20);
  }
}

void reapInBackground(pid_t pid) {
  // The task holds only the pid and blocks until the child ends.
  util::startTask("reap child", [pid] { reapChild(pid); });
}

std::string describeExit(int status) {
  if (WIFEXITED(status)) {
    int code = WEXITSTATUS(status);
    // An exit(3) gives "exit status 3"; sigabbrev_np names the signal without its SIG prefix, so
    // SIGKILL gives "killed by signal 9 (SIGKILL)".
    return code == 0 ? std::string() : util::format("exit status %d", code);
  }
  if (WIFSIGNALED(status)) {
    int sig = WTERMSIG(status);
    const char* name = ::sigabbrev_np(sig);
    return name ? util::format("killed by signal %d (SIG%s)", sig, name)
                : util::format("killed by signal %d", sig);
  }
  return util::format("ended abnormally (status %d)", status);
}

int openPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
  // A kernel without the call fails it with ENOSYS, as when the header lacks the number.
  return int(::syscall(SYS_pidfd_open, pid, 0));
#else
  errno = ENOSYS;
  return -1;
#endif
}

bool waitPidFd(int pidfd, std::chrono::milliseconds limit) {
  util::Clock& clock = util::systemClock();
  const auto deadline = clock.monotonic() + limit;
  for (;;) {
    // Recomputed each pass, so a poll interrupted by EINTR resumes with only the time left;
    // clamped at 0, because a negative timeout would make poll wait for ever.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock.monotonic());
    if (left.count() < 0) left = std::chrono::milliseconds(0);
    pollfd p{pidfd, POLLIN, 0};
    int r = ::poll(&p, 1, int(left.count()));
    if (r > 0) return true;
    if (r == 0) return false;
    if (errno != EINTR) return false;
  }
}

bool signalPidFd(int pidfd, int sig) {
#ifdef SYS_pidfd_send_signal
  // The pidfd keeps referring to the same process, so the signal cannot reach a process that later
  // got the same pid.
  return ::syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0) == 0;
#else
  errno = ENOSYS;
  return false;
#endif
}

}  // namespace os::lnx
