#pragma once
// The App lock. It knows which thread holds it, so that a rule running under it can let
// go while it waits on a program (a D-Bus call, a settings save) and take it back after,
// whoever took it: the tick or an action.
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace app {

class AppMutex {
 public:
  void lock() {
    mu_.lock();
    owner_.store(std::this_thread::get_id());
  }
  bool try_lock() {
    if (!mu_.try_lock()) return false;
    owner_.store(std::this_thread::get_id());
    return true;
  }
  void unlock() {
    owner_.store(std::thread::id());
    mu_.unlock();
  }
  bool heldHere() const { return owner_.load() == std::this_thread::get_id(); }

  // Runs f without the lock when this thread holds it (and takes it back after, also when
  // f throws); a caller without the lock just runs f.
  void unlockedWhile(const std::function<void()>& f);

 private:
  std::mutex mu_;
  std::atomic<std::thread::id> owner_{};
};

}  // namespace app
