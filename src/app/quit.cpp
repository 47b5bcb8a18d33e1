#include "app/quit.h"

#include <cstdio>
#include <cstdlib>

#include "app/runtime.h"

namespace app {

void quitApp(bool closeWindows) {
  Runtime& r = runtime();
  if (r.platform && r.platform->instance) r.platform->instance->withdrawAddress();
  std::fflush(stdout);
  std::fflush(stderr);
  // No other task gets to finish: whatever they hold, the process ends here.
  std::_Exit(0);
}

}  // namespace app
