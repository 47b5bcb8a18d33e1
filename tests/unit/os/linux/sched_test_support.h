#pragma once
// Child processes whose scheduling the tests change, and the kernel's view of it, read
// from outside the code under test: /proc/PID/task/TID/stat, sched_getscheduler,
// ioprio_get and /proc/PID/autogroup.
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "linux_test_support.h"
#include "os/linux/child_process.h"
#include "os/linux/file_read.h"
#include "os/linux/parse/sched_state.h"

namespace schedtest {

using os::lnx::IoPriority;

// The scheduling of one thread as the kernel reports it.
struct Seen {
  int nice = 0;
  int policy = 0;  // with the reset-on-fork flag
  IoPriority io;
  bool operator==(const Seen&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Seen& s) {
  return os << "{nice " << s.nice << ", policy 0x" << std::hex << s.policy << std::dec << ", io "
            << s.io.ioClass << "/" << s.io.level << "}";
}

// Field 19 of the thread's stat file.
inline int statNice(pid_t pid, pid_t tid) {
  std::string text = linuxtest::readText("/proc/" + std::to_string(pid) + "/task/" +
                                         std::to_string(tid) + "/stat");
  auto close = text.rfind(')');
  if (close == std::string::npos) return 99;
  std::istringstream in(text.substr(close + 1));
  std::string field;
  for (int i = 3; i <= 19 && (in >> field); ++i) {
  }
  return std::stoi(field);
}

inline Seen seen(pid_t pid, pid_t tid = 0) {
  if (tid == 0) tid = pid;
  Seen s;
  s.nice = statNice(pid, tid);
  s.policy = ::sched_getscheduler(tid);
  s.io = os::lnx::ioFromRaw(int(::syscall(SYS_ioprio_get, 1, tid)));
  return s;
}

inline int groupNice(pid_t pid) {
  auto g =
      os::lnx::parseAutogroup(linuxtest::readText("/proc/" + std::to_string(pid) + "/autogroup"));
  return g ? g->nice : 99;
}

inline std::vector<pid_t> tasksOf(pid_t pid) {
  std::vector<std::string> names;
  std::vector<pid_t> out;
  os::lnx::listFolder("/proc/" + std::to_string(pid) + "/task", names);
  for (const auto& n : names) out.push_back(std::stoi(n));
  return out;
}

// A child in a session (and so an autogroup) of its own, ended and reaped at the end.
class Child {
 public:
  Child(const std::string& program, const std::vector<std::string>& args) {
    auto c = os::lnx::startChild(program, args);
    pid_ = c.pid;
  }
  static Child sleeper() { return Child("sleep", {"1000"}); }
  ~Child() { end(); }
  Child(Child&& o) noexcept : pid_(o.pid_) { o.pid_ = -1; }
  Child(const Child&) = delete;

  pid_t pid() const { return pid_; }
  bool started() const { return pid_ > 0; }
  void end() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    os::lnx::reapChild(pid_);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

inline bool setSched(pid_t tid, int nice, int policy, IoPriority io) {
  sched_param p{};
  return ::setpriority(PRIO_PROCESS, id_t(tid), nice) == 0 &&
         ::sched_setscheduler(tid, policy, &p) == 0 &&
         ::syscall(SYS_ioprio_set, 1, tid, os::lnx::ioToRaw(io)) == 0;
}

inline bool hasCapSysNice() {
  std::string status = linuxtest::readText("/proc/self/status");
  auto at = status.find("CapEff:");
  if (at == std::string::npos) return false;
  unsigned long long caps = std::stoull(status.substr(at + 7), nullptr, 16);
  return caps & (1ull << 23);
}

}  // namespace schedtest
