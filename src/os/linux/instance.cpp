// Linux: the single-instance lock, the control socket and the quit signals.
#include "os/linux/instance.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>

#include "os/linux/child_process.h"
#include "os/linux/factory.h"
#include "os/basics.h"
#include "os/linux/file_read.h"
#include "os/linux/forward_page.h"
#include "os/linux/parse/proc_link.h"
#include "os/linux/private_folder.h"
#include "os/linux/sys_files.h"
#include "os/linux/xdg.h"
#include "util/strings.h"
#include "util/tasks.h"

namespace os::lnx {

namespace {

constexpr const char* kLockName = "instance.lock";
constexpr const char* kSocketName = "control.sock";
constexpr const char* kUrlName = "url";
constexpr size_t kMaxLine = 64;
constexpr std::chrono::milliseconds kServerIoLimit{2000};

sigset_t quitSignals() {
  sigset_t s;
  sigemptyset(&s);
  sigaddset(&s, SIGTERM);
  sigaddset(&s, SIGINT);
  sigaddset(&s, SIGHUP);
  return s;
}

void setIoLimit(int fd, std::chrono::milliseconds limit) {
  timeval tv{};
  tv.tv_sec = limit.count() / 1000;
  tv.tv_usec = (limit.count() % 1000) * 1000;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool peerCredentials(int fd, ucred& cred) {
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred;
}

// Reads up to the first newline (or kMaxLine bytes, or the end); false on time-out or error.
bool readLine(int fd, std::string& line) {
  line.clear();
  char c;
  while (line.size() < kMaxLine) {
    ssize_t n = ::recv(fd, &c, 1, 0);
    if (n == 0) return !line.empty();
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    }
    line += c;
  }
  return false;
}

bool sendAll(int fd, const std::string& text) {
  size_t off = 0;
  while (off < text.size()) {
    ssize_t n = ::send(fd, text.data() + off, text.size() - off, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    off += size_t(n);
  }
  return true;
}

bool fillAddress(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size());
  return true;
}

// Connects to the control socket of the copy that runs as this user; invalid otherwise.
UniqueFd connectControl(const std::string& folder, std::chrono::milliseconds limit, ucred& peer) {
  sockaddr_un addr;
  if (!fillAddress(folder + "/" + kSocketName, addr)) return {};
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return {};
  setIoLimit(fd.get(), limit);  // also bounds connect when the listener's queue is full
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return {};
  if (!peerCredentials(fd.get(), peer) || peer.uid != ::geteuid() || peer.pid <= 0) return {};
  return fd;
}

// Takes an exclusive lock on the file name in the folder dirFd; invalid when another
// holds it or it can't be opened.
UniqueFd lockFileIn(int dirFd, const char* name) {
  UniqueFd fd(::openat(dirFd, name, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.valid()) return {};
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) return {};
  }
  // The pid is for people looking; the lock itself is what counts.
  std::string pid = util::format("%d\n", int(::getpid()));
  if (::ftruncate(fd.get(), 0) == 0 && ::pwrite(fd.get(), pid.data(), pid.size(), 0) < 0) {
    // A lock file without the pid still locks.
  }
  return fd;
}

// The settings folder's lock; made with the folder when missing (as the settings
// store makes it).
UniqueFd lockSettingsFolder(const std::string& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return {};
  return lockFileIn(dir.get(), kLockName);
}

// Removes the forwarding pages in the folder: each holds a run's token.
void removeForwardingPages(int dirFd) {
  // A descriptor of its own: a dup would share (and leave at the end) dirFd's position.
  int copy = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (copy < 0) return;
  DIR* dir = ::fdopendir(copy);
  if (!dir) {
    ::close(copy);
    return;
  }
  std::vector<std::string> pages;
  while (dirent* e = ::readdir(dir))
    if (isForwardingFileName(e->d_name)) pages.emplace_back(e->d_name);
  ::closedir(dir);
  for (const std::string& name : pages) ::unlinkat(dirFd, name.c_str(), 0);
}

void callHandler(const std::function<void()>& fn) {
  if (!fn) return;
  try {
    fn();
  } catch (...) {
    // A failing handler must not end the channel.
  }
}

}  // namespace

void blockQuitSignals() {
  sigset_t s = quitSignals();
  ::pthread_sigmask(SIG_BLOCK, &s, nullptr);
}

std::string defaultRuntimeFolder() {
  std::string xdg = xdgDirs().runtimeDir;
  if (!xdg.empty()) {
    struct stat st {};
    if (::stat(xdg.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid())
      return xdg == "/" ? "/quorvane" : xdg + "/quorvane";
  }
  return util::format("/tmp/quorvane-%u", unsigned(::geteuid()));
}

std::string defaultSettingsFolder() { return os::roamingDataBase() + "/Quorvane"; }

// ---- serving -----------------------------------------------------------------------

struct LinuxInstance::ServeState {
  UniqueFd listenFd, stopFd, signalFd;
  ControlHandlers handlers;
  uid_t uid = 0;
  bool quitting = false;

  std::mutex mu;
  std::condition_variable cv;
  bool stopping = false;
  bool active = false;

  void handleConnection(int fd) {
    ucred cred{};
    // Only this user's processes may steer us; anything else is dropped unanswered.
    if (!peerCredentials(fd, cred) || cred.uid != uid) return;
    setIoLimit(fd, kServerIoLimit);
    std::string line;
    if (!readLine(fd, line)) return;
    if (line == "show") {
      callHandler(handlers.show);
    } else if (line == "endsession") {
      // Answered after the handler, so the sender knows the boost has ended.
      callHandler(handlers.endSession);
    } else {
      sendAll(fd, "unknown\n");
      return;
    }
    sendAll(fd, "ok\n");
  }

  void handleSignal() {
    signalfd_siginfo info{};
    ssize_t n = ::read(signalFd.get(), &info, sizeof info);
    if (n != ssize_t(sizeof info)) return;
    int sig = int(info.ssi_signo);
    // A second signal while quitting, or nobody to ask: end now, as the default would.
    if (quitting || !handlers.quit) ::_exit(128 + sig);
    quitting = true;
    util::startTask("quit", handlers.quit);
  }

  void loop() {
    {
      std::lock_guard l(mu);
      if (stopping) return;
      active = true;
    }
    for (;;) {
      pollfd p[3] = {
          {stopFd.get(), POLLIN, 0}, {listenFd.get(), POLLIN, 0}, {signalFd.get(), POLLIN, 0}};
      int r = ::poll(p, signalFd.valid() ? 3 : 2, -1);
      if (r < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (p[0].revents) break;
      if (signalFd.valid() && (p[2].revents & POLLIN)) handleSignal();
      if (p[1].revents & POLLIN) {
        UniqueFd c(::accept4(listenFd.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (c.valid()) handleConnection(c.get());
      }
    }
    std::lock_guard l(mu);
    active = false;
    cv.notify_all();
  }

  void stop() {
    std::unique_lock l(mu);
    stopping = true;
    uint64_t one = 1;
    if (::write(stopFd.get(), &one, sizeof one) < 0) {
      // The loop still ends when it next wakes; nothing more to do here.
    }
    cv.wait(l, [&] { return !active; });
  }
};

// ---- the instance ------------------------------------------------------------------

LinuxInstance::LinuxInstance(InstanceOptions options) : options_(std::move(options)) {}

LinuxInstance::~LinuxInstance() {
  std::shared_ptr<ServeState> serve;
  {
    std::lock_guard l(mu_);
    serve = serve_;
  }
  if (serve) {
    serve->stop();
    std::lock_guard l(mu_);
    if (folderFd_.valid()) ::unlinkat(folderFd_.get(), kSocketName, 0);
  }
}

bool LinuxInstance::openFolder() {
  if (folderFd_.valid()) return true;
  folderFd_ = openPrivateFolder(options_.folder);
  return folderFd_.valid();
}

bool LinuxInstance::tryLock() {
  std::lock_guard l(mu_);
  if (lockFd_.valid()) return true;
  if (!openFolder()) return false;
  UniqueFd settingsLock;
  if (!options_.settingsFolder.empty()) {
    settingsLock = lockSettingsFolder(options_.settingsFolder);
    if (!settingsLock.valid()) return false;
  }
  UniqueFd fd = lockFileIn(folderFd_.get(), kLockName);
  if (!fd.valid()) return false;
  settingsLockFd_ = std::move(settingsLock);
  lockFd_ = std::move(fd);
  // Holding the lock, any page left here is from a run that is gone.
  removeForwardingPages(folderFd_.get());
  return true;
}

std::optional<RunningCopy> LinuxInstance::findRunningCopy() {
  {
    std::lock_guard l(mu_);
    if (!openFolder()) return std::nullopt;
  }
  ucred peer{};
  UniqueFd fd = connectControl(options_.folder, options_.replyLimit, peer);
  if (!fd.valid()) return std::nullopt;
  RunningCopy copy;
  copy.pid = uint32_t(peer.pid);
  std::string link = readLinkText(util::format("/proc/%d/exe", int(peer.pid)));
  if (!link.empty()) copy.path = exeLinkPath(link);
  return copy;
}

bool LinuxInstance::sendLine(const char* line) {
  {
    std::lock_guard l(mu_);
    if (!openFolder()) return false;
  }
  ucred peer{};
  UniqueFd fd = connectControl(options_.folder, options_.replyLimit, peer);
  if (!fd.valid()) return false;
  if (!sendAll(fd.get(), std::string(line) + "\n")) return false;
  std::string reply;
  return readLine(fd.get(), reply) && reply == "ok";
}

bool LinuxInstance::sendShow() { return sendLine("show"); }

bool LinuxInstance::sendEndSession() { return sendLine("endsession"); }

bool LinuxInstance::terminate(uint32_t pid) {
  // 0 and values beyond a pid_t would make kill() reach whole process groups.
  if (pid == 0 || pid > uint32_t(INT_MAX) || pid_t(pid) == ::getpid()) return false;
  const pid_t p = pid_t(pid);
  int pfd = openPidFd(p);
  if (pfd >= 0) {
    UniqueFd holder(pfd);
    if (!signalPidFd(pfd, SIGTERM)) return false;
    if (waitPidFd(pfd, options_.termGrace)) return true;
    if (!signalPidFd(pfd, SIGKILL)) return waitPidFd(pfd, std::chrono::milliseconds(0));
    return waitPidFd(pfd, options_.termGrace);
  }
  if (errno != ENOSYS) return false;  // no such process, or not ours to end

  // Kernels without pidfds: signal by pid and look for it to go.
  auto gone = [p] {
    if (::kill(p, 0) != 0) return errno == ESRCH;
    std::string stat;
    if (!readHead(util::format("/proc/%d/stat", int(p)), stat, 512)) return true;
    auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
  };
  auto waitGone = [&](std::chrono::milliseconds limit) {
    for (auto waited = std::chrono::milliseconds(0); waited <= limit;
         waited += std::chrono::milliseconds(20)) {
      if (gone()) return true;
      ::poll(nullptr, 0, 20);
    }
    return gone();
  };
  if (::kill(p, SIGTERM) != 0) return false;
  if (waitGone(options_.termGrace)) return true;
  ::kill(p, SIGKILL);
  return waitGone(options_.termGrace);
}

bool LinuxInstance::serveControl(ControlHandlers handlers) {
  std::lock_guard l(mu_);
  if (!lockFd_.valid() || serve_) return false;
  sockaddr_un addr;
  if (!fillAddress(options_.folder + "/" + kSocketName, addr)) return false;

  auto state = std::make_shared<ServeState>();
  state->uid = ::geteuid();
  state->handlers = std::move(handlers);
  state->listenFd.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  state->stopFd.reset(::eventfd(0, EFD_CLOEXEC));
  if (!state->listenFd.valid() || !state->stopFd.valid()) return false;
  // Holding the lock, any socket left here belongs to a copy that is gone.
  ::unlinkat(folderFd_.get(), kSocketName, 0);
  if (::bind(state->listenFd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    return false;
  if (::fchmodat(folderFd_.get(), kSocketName, 0600, 0) != 0 ||
      ::listen(state->listenFd.get(), 16) != 0) {
    ::unlinkat(folderFd_.get(), kSocketName, 0);
    return false;
  }
  sigset_t quit = quitSignals();
  // Without blockQuitSignals the signals act as they always do and nothing arrives here.
  state->signalFd.reset(::signalfd(-1, &quit, SFD_CLOEXEC));

  serve_ = state;
  util::startTask("control channel", [state] { state->loop(); });
  return true;
}

void LinuxInstance::publishAddress(const std::string& url) {
  std::lock_guard l(mu_);
  if (!openFolder()) return;
  if (!writePrivateFile(folderFd_.get(), kUrlName, url + "\n")) return;
  published_ = true;
  if (::isatty(STDOUT_FILENO)) {
    std::printf("Quorvane+ is running at %s\n", url.c_str());
    std::fflush(stdout);
  }
}

void LinuxInstance::withdrawAddress() {
  std::lock_guard l(mu_);
  if (!folderFd_.valid()) return;
  if (published_) ::unlinkat(folderFd_.get(), kUrlName, 0);
  published_ = false;
  if (lockFd_.valid()) removeForwardingPages(folderFd_.get());
  if (serve_) ::unlinkat(folderFd_.get(), kSocketName, 0);
}

std::unique_ptr<Instance> makeInstance() { return std::make_unique<LinuxInstance>(); }

}  // namespace os::lnx
