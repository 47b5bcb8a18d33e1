/*
 * Lets slow work run with the App lock released, relocking afterwards even when the work throws.
 */
#include "app/app_mutex.h"

namespace app {

void AppMutex::unlockedWhile(const std::function<void()>& f) {
  if (!heldHere()) {
    f();
    return;
  }
  unlock();
  struct Relock {
    AppMutex& m;
    ~Relock() { m.lock(); }
  } relock{*this};
  f();
}

}  // namespace app
