/*
 * Builds the "update" registration. The updater is made only when an update source was chosen and
 * there is an App, an HTTP client and a self-update facility; otherwise the registration is empty
 * and server.updater stays null. The setup is filled from the platform and the App, the updater is
 * kept in a static, and its start runs as a start-up step.
 */
#include "api/update_registration.h"

#include <memory>

#include "api/state.h"
#include "app/app.h"
#include "app/quit.h"
#include "os/basics.h"
#include "os/platform.h"
#include "settings/settings_store.h"
#include "shell/updater.h"
#include "util/tasks.h"

namespace api {

util::Registration updateRegistration(Server& server) {
  util::Registration r;
  r.subsystem = "update";
  const shell::UpdaterConfig* config = shell::chosenUpdaterConfig();
  os::Platform& p = server.platform;
  if (config == nullptr || server.app == nullptr || !p.http || !p.selfUpdate) return r;

  shell::UpdaterSetup s;
  s.config = *config;
  s.version = kVersion;
  s.systemName = os::terms().system;
  s.releaseKey = os::releaseKey();
  s.programName = os::programFileName();
  s.exePath = p.system ? p.system->exePath() : std::string();
  s.http = p.http.get();
  s.registry = p.registry.get();
  s.self = p.selfUpdate.get();
  app::App* a = server.app;
  s.clock = &a->clock;
  // The settings are read on each call, so a switch flipped later is seen the next time the
  // updater asks.
  s.autoUpdateOn = [] {
    return !app::settingsStore().read([](const app::Settings& st) { return st.AutoUpdateOff; });
  };
  // The published snapshot: the updater never waits on the tick.
  s.boostActive = [a] { return a->snapshot()->boostActive; };
  // Without a tray no balloon callback is set.
  if (os::Tray* tray = p.tray.get())
    s.balloon = [tray](const std::string& title, const std::string& text) {
      tray->balloon(title, text);
    };
  s.quit = [] { app::quitApp(true); };
  s.startTask = [](std::string name, std::function<void()> job) {
    util::startTask(std::move(name), std::move(job));
  };
  // The static keeps the updater alive after this function returns, since server.updater and the
  // start step hold raw pointers to it.
  static std::unique_ptr<shell::Updater> updater;
  updater = std::make_unique<shell::Updater>(std::move(s));
  server.updater = updater.get();
  r.startSteps.push_back([u = updater.get()] { u->startUpdater(); });
  return r;
}

}  // namespace api
