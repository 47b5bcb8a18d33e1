#include "app/quit.h"

#include <cstdio>
#include <cstdlib>

#include "app/app.h"
#include "app/runtime.h"
#include "shell/app_windows.h"

namespace app {

void quitApp(bool closeWindows) {
  Runtime& r = runtime();
  // Everything a running boost changed is put back before the process goes.
  if (r.app) {
    std::lock_guard lock(r.app->mu);
    r.app->endBoost("", "");
  }
  if (r.platform && r.platform->tray) r.platform->tray->remove();
  if (closeWindows && r.windows) r.windows->closeAll();
  if (r.platform && r.platform->instance) r.platform->instance->withdrawAddress();
  std::fflush(stdout);
  std::fflush(stderr);
  // No other task gets to finish: whatever they hold, the process ends here.
  std::_Exit(0);
}

}  // namespace app
