/*
 * Keeps one copy of the program running. When asked to wait, it tries the instance lock up to 40
 * times, 250 ms apart. It compares program paths while ignoring case and trailing separators. It
 * takes over another copy by sending the end-session signal, waiting 800 ms, then reporting what
 * terminate returns, unless that copy runs the same program file.
 */
#include "app/single_instance.h"

#include <filesystem>

#include "util/paths.h"
#include "util/strings.h"

namespace app {

namespace {
constexpr int kLockTries = 40;
constexpr util::Millis kLockRetry{250};
constexpr util::Millis kEndBoostGrace{800};

std::string cleaned(const std::string& p) {
  std::string s = util::pathText(util::fsPath(p).lexically_normal());
  while (s.size() > 1 && (s.back() == '/' || s.back() == '\\')) s.pop_back();
  return util::lower(s);
}
}  // namespace

bool singleInstance(os::Instance& instance, util::Clock& clock, bool wait) {
  for (int i = 0; i < kLockTries; ++i) {
    if (instance.tryLock()) return true;
    // Without wait, the first failed try ends the search at once.
    if (!wait) return false;
    clock.sleep(kLockRetry);
  }
  return false;
}

bool sameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  return cleaned(a) == cleaned(b);
}

bool takeOverOtherCopy(os::Instance& instance, util::Clock& clock, const std::string& ownExe) {
  auto other = instance.findRunningCopy();
  if (!other || other->pid == 0) return false;
  // The same program file is never taken over, only signalled.
  if (other->path.empty() || sameFile(other->path, ownExe)) return false;
  instance.sendEndSession();
  clock.sleep(kEndBoostGrace);
  return instance.terminate(other->pid);
}

bool signalRunningInstance(os::Instance& instance) { return instance.sendShow(); }

}  // namespace app
