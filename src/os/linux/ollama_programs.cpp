#include "os/linux/ollama_programs.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "os/linux/child_process.h"
#include "os/linux/file_read.h"

namespace os::lnx {

namespace {

using namespace std::chrono_literals;

bool isExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The command name in /proc/PID/stat: between the first "(" and the last ")".
std::string commandName(std::string_view stat) {
  size_t open = stat.find('(');
  size_t close = stat.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return {};
  return std::string(stat.substr(open + 1, close - open - 1));
}

class LinuxOllamaPrograms final : public OllamaPrograms {
 public:
  LinuxOllamaPrograms(std::string procRoot, std::string searchPath, std::string name)
      : proc_(std::move(procRoot)), path_(std::move(searchPath)), name_(std::move(name)) {}

  std::string serverPath() override {
    size_t start = 0;
    while (start <= path_.size()) {
      size_t end = path_.find(':', start);
      if (end == std::string::npos) end = path_.size();
      std::string dir = path_.substr(start, end - start);
      // Only absolute folders: a relative entry would depend on our working folder.
      if (!dir.empty() && dir[0] == '/') {
        std::string candidate = dir + "/" + name_;
        if (isExecutableFile(candidate)) return candidate;
      }
      start = end + 1;
    }
    const std::string fallback = "/usr/local/bin/" + name_;
    return isExecutableFile(fallback) ? fallback : std::string();
  }

  std::string trayAppPath() override { return {}; }

  bool stopRunning() override {
    // Processes named "ollama" (as pkill matches the command name) that belong to this user;
    // each is held through a pidfd, so a recycled pid is never signalled.
    const uid_t me = ::getuid();
    const pid_t self = ::getpid();
    std::vector<int> held;
    for (const std::string& name : listDir(proc_)) {
      if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
      const pid_t pid = pid_t(std::atol(name.c_str()));
      if (pid <= 0 || pid == self) continue;
      int fd = openPidFd(pid);
      if (fd < 0) continue;
      struct stat st {};
      std::string stat;
      const std::string dir = proc_ + "/" + name;
      // Checked after the pidfd is open: the pid cannot be reused while we hold it.
      if (::stat(dir.c_str(), &st) != 0 || st.st_uid != me ||
          !readText(dir + "/stat", stat, 4096) || commandName(stat) != name_.substr(0, 15)) {
        ::close(fd);
        continue;
      }
      held.push_back(fd);
    }
    for (int fd : held) signalPidFd(fd, SIGTERM);
    // A forced end, as on Windows, for whatever has not ended after a short grace.
    for (int fd : held) {
      if (!waitPidFd(fd, 1000ms)) signalPidFd(fd, SIGKILL);
      waitPidFd(fd, 1000ms);
      ::close(fd);
    }
    return !held.empty();
  }

  bool start(const std::string& path, const std::vector<std::string>& args,
             const std::vector<std::string>& environment, bool /*windowed*/) override {
    ChildStart c = startChild(path, args, -1, &environment);
    if (!c.started()) return false;
    reapInBackground(c.pid);  // it runs on its own; no zombie stays behind when it ends
    return true;
  }

 private:
  std::string proc_;
  std::string path_;
  std::string name_;
};

}  // namespace

std::unique_ptr<OllamaPrograms> makeOllamaPrograms(std::string procRoot, std::string searchPath,
                                                   std::string name) {
  return std::make_unique<LinuxOllamaPrograms>(std::move(procRoot), std::move(searchPath),
                                               std::move(name));
}

std::unique_ptr<OllamaPrograms> makeOllamaPrograms() {
  const char* p = std::getenv("PATH");
  return makeOllamaPrograms("/proc", p ? p : "");
}

}  // namespace os::lnx
