#pragma once
// The App lock. A boost's slow work (system and D-Bus calls, settings saves) never runs
// under it: the operations that need such work decide under the lock, let go of it for
// the work, and take it again to record what happened (App::settle).
#include <mutex>

namespace app {

class AppMutex {
 public:
  void lock() { mu_.lock(); }
  bool try_lock() { return mu_.try_lock(); }
  void unlock() { mu_.unlock(); }

 private:
  std::mutex mu_;
};

}  // namespace app
