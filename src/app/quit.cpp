#include "app/quit.h"

#include <cstdio>
#include <cstdlib>

#include "app/app.h"
#include "app/runtime.h"
#include "settings/settings_store.h"
#include "shell/app_windows.h"
#include "util/subsystem.h"
#include "util/tasks.h"

namespace app {

void quitApp(bool closeWindows) {
  for (const std::string& name : util::stopTasks(kQuitDeadline))
    std::fprintf(stderr, "quit: the task \"%s\" did not stop in time\n", name.c_str());
  util::subsystems().runQuitSteps();
  Runtime& r = runtime();
  // Everything a running boost changed is put back before the process goes.
  if (r.app) r.app->endBoost("", "");
  if (r.platform && r.platform->tray) r.platform->tray->remove();
  if (closeWindows && r.windows) r.windows->closeAll();
  if (r.platform && r.platform->instance) r.platform->instance->withdrawAddress();
  // A change whose save failed gets a last try.
  if (settingsStore().pending()) settingsStore().save();
  exitWithSavesHeld([] {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(0);
  });
  std::_Exit(0);  // exit returned: end anyway
}

void exitWithSavesHeld(const std::function<void()>& exit) {
  // Tasks that take no stop signal may be saving the settings: that save ends first.
  auto saves = settingsStore().holdSaves();
  exit();
}

}  // namespace app
