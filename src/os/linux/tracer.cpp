// Linux: traceroute or tracepath, started without a shell, read through a pipe.
#include "os/tracer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "os/linux/errno_text.h"
#include "os/linux/parse/traceroute.h"
#include "os/linux/tracer.h"

// The tracer gets the parent's environment unchanged.
extern char** environ;

namespace os::lnx {
namespace {

enum class Kind { traceroute, tracepath };

// Owns the child and the read end of its stdout pipe; destruction closes the pipe, kills the child
// and waits for it.
class LinuxTraceProgram final : public TraceProgram {
 public:
  LinuxTraceProgram(pid_t pid, int fd, Kind kind) : pid_(pid), fd_(fd), kind_(kind) {}
  ~LinuxTraceProgram() override {
    ::close(fd_);
    ::kill(pid_, SIGKILL);
    int status;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }

  // Complete buffered lines come first; after end of output the unterminated rest is one last
  // line, then end. A poll timeout gives waiting; an interrupted poll restarts with the full wait.
  Read readLine(std::string& line, std::chrono::milliseconds wait) override {
    while (true) {
      size_t nl = pending_.find('\n');
      if (nl != std::string::npos) {
        line = pending_.substr(0, std::min(nl, kTraceLineBytes));
        pending_.erase(0, nl + 1);
        return Read::line;
      }
      if (ended_) {
        if (pending_.empty()) return Read::end;
        line = pending_.substr(0, kTraceLineBytes);
        pending_.clear();
        return Read::line;
      }
      pollfd p{fd_, POLLIN, 0};
      int r = ::poll(&p, 1, int(wait.count()));
      if (r < 0 && errno == EINTR) continue;
      if (r == 0) return Read::waiting;
      char buf[4096];
      ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      // End of file and read errors both end the stream; the loop then flushes what is buffered.
      if (n <= 0) {
        ended_ = true;
        continue;
      }
      // A line longer than the limit keeps only its start.
      if (pending_.find('\n') == std::string::npos && pending_.size() >= kTraceLineBytes) {
        std::string_view chunk(buf, size_t(n));
        size_t nl2 = chunk.find('\n');
        // Bytes up to the next newline are dropped, keeping the newline and what follows, so one
        // endless line can't grow the buffer.
        if (nl2 != std::string_view::npos) pending_.append(chunk.substr(nl2));
        continue;
      }
      pending_.append(buf, size_t(n));
    }
  }

  std::optional<RawHop> hopOf(std::string_view line) const override {
    return kind_ == Kind::traceroute ? parseTracerouteLine(line) : parseTracepathLine(line);
  }

 private:
  pid_t pid_;
  int fd_;
  Kind kind_;
  std::string pending_;
  bool ended_ = false;
};

// Searches a colon-separated list such as "/usr/bin::bin:/sbin" for an executable; empty and
// relative entries are skipped, so that one checks /usr/bin, then /sbin.
std::string findIn(const std::string& dirs, const char* name) {
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t colon = dirs.find(':', start);
    std::string dir = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (!dir.empty() && dir[0] == '/') {
      std::string path = dir + "/" + name;
      if (::access(path.c_str(), X_OK) == 0) return path;
    }
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return "";
}

class LinuxTracer final : public Tracer {
 public:
  explicit LinuxTracer(std::string searchPath) : searchPath_(std::move(searchPath)) {}

  // A non-empty searchPath_ replaces $PATH and the added sbin folders entirely.
  std::unique_ptr<TraceProgram> start(const std::string& address, std::string& error) override {
    std::string dirs = searchPath_;
    if (dirs.empty()) {
      const char* env = std::getenv("PATH");
      dirs = std::string(env ? env : "/usr/bin:/bin") + ":/usr/sbin:/sbin";
    }
    std::vector<std::string> argv;
    Kind kind = Kind::traceroute;
    std::string exe = findIn(dirs, "traceroute");
    if (!exe.empty()) {
      // traceroute is preferred: numeric output, at most 24 hops, 3 probes each waiting 0.6 s;
      // tracepath gets only -n and -m.
      argv = {exe, "-n", "-m", "24", "-w", "0.6", "-q", "3", address};
    } else if (!(exe = findIn(dirs, "tracepath")).empty()) {
      kind = Kind::tracepath;
      argv = {exe, "-n", "-m", "24", address};
    } else {
      error = "neither traceroute nor tracepath is installed";
      return nullptr;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      error = errnoText(errno);
      return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    // Only stdout reaches the pipe; stdin and stderr are /dev/null.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // With the parent's write end closed, the read end sees end of file when the child exits.
    // posix_spawn returns its error code instead of setting errno.
    if (rc != 0) {
      ::close(fds[0]);
      error = errnoText(rc);
      return nullptr;
    }
    return std::make_unique<LinuxTraceProgram>(pid, fds[0], kind);
  }

 private:
  std::string searchPath_;
};

}  // namespace

std::unique_ptr<Tracer> makeTracer(std::string searchPath) {
  return std::make_unique<LinuxTracer>(std::move(searchPath));
}

}  // namespace os::lnx
