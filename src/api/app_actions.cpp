#include "api/app_actions.h"

#include <cstdint>
#include <vector>

#include "api/server.h"
#include "app/app.h"
#include "app/quit.h"
#include "os/basics.h"
#include "os/platform.h"
#include "shell/app_windows.h"
#include "shell/install.h"
#include "shell/updater.h"
#include "util/clock.h"
#include "util/tasks.h"

namespace api {

namespace {

constexpr util::Millis kQuitDelay{300};             // the reply reaches the page first
constexpr util::Millis kQuitAfterElevatedStart{500};

// Ends the program after a pause, on a task of its own.
void quitSoon(Server& server, util::Millis delay) {
  util::Clock& clock = server.app ? server.app->clock : util::systemClock();
  std::function<void()> quit = server.quit;
  util::startTask("quit", [&clock, quit, delay] {
    clock.sleep(delay);
    if (quit) quit();
    else app::quitApp(true);
  });
}

ActionReply quitAction(Server& server, const util::json&) {
  quitSoon(server, kQuitDelay);
  return succeeded();
}

// Asks each process of the application to close, as the user would; nothing is forced.
ActionReply closeApp(Server& server, const util::json& body) {
  const std::string key = textParam(body, "key");
  std::vector<uint32_t> pids;
  bool found = false;
  // A missing key names no application: it must never match a process without a name.
  if (app::App* a = server.app; a != nullptr && !key.empty()) {
    std::lock_guard lock(a->mu);
    for (const auto& g : a->groups) {
      if (g.Key != key) continue;
      pids = g.PIDs;
      found = true;
      break;
    }
  }
  if (!found) return failed("That app isn't running any more.");
  if (os::Programs* programs = server.platform.programs.get()) {
    util::startTask("close app", [programs, pids] {
      for (uint32_t pid : pids) {
        os::ProgramCall call = os::closeRequest(pid);
        programs->runHidden(call.program, call.args);
      }
    });
  }
  return succeeded();
}

ActionReply restartAdmin(Server& server, const util::json&) {
  return restartElevated(server, os::canRestartElevated());
}

ActionReply openSettings(Server& server, const util::json& body) {
  const std::string page = textParam(body, "page");
  if (allowedSettingsPages().count(page) && server.platform.shell)
    server.platform.shell->openSettings(page);
  return succeeded();
}

// Window work waits for the browser (up to 8 seconds): it runs on a task of its own and
// the page hears back at once.
template <void (shell::AppWindows::*job)()>
ActionReply windowAction(Server& server, const util::json&) {
  if (shell::AppWindows* w = server.windows) util::startTask("window", [w] { (w->*job)(); });
  return succeeded();
}

// Copying the program waits on the disk: these run on the request's task, never under a lock.
ActionReply installPC(Server& server, const util::json&) {
  util::ActionResult r = server.installer->installOnPC();
  return r.ok ? succeeded(r.message) : failed(r.message);
}

ActionReply putOnStick(Server& server, const util::json& body) {
  util::ActionResult r = server.installer->putOnStick(textParam(body, "letter"));
  return r.ok ? succeeded(r.message) : failed(r.message);
}

// The check fetches from the network: it runs on a task of its own.
ActionReply checkUpdate(Server& server, const util::json&) {
  shell::Updater* u = server.updater;
  if (u == nullptr) return failed(kNoUpdater);
  util::startTask("update check", [u] { u->checkForUpdate(true); });
  return succeeded();
}

// The product's site, the one download addresses are checked against.
ActionReply downloadUpdate(Server& server, const util::json&) {
  shell::Updater* u = server.updater;
  if (u == nullptr || !server.platform.shell) return failed(kNoUpdater);
  server.platform.shell->open(u->config().site);
  return succeeded();
}

ActionReply whatsNewSeen(Server& server, const util::json&) {
  if (shell::Updater* u = server.updater) u->whatsNewSeen();
  return succeeded();
}

}  // namespace

const std::set<std::string>& allowedSettingsPages() {
  static const std::set<std::string> pages = {
      "ms-settings:display-advancedgraphics", "ms-settings:gaming-gamemode",
      "ms-settings:powersleep",               "ms-settings:storagesense",
      "ms-settings:windowsdefender",
  };
  return pages;
}

ActionReply restartElevated(Server& server, bool supported) {
  if (!supported) return failed(kNoElevatedRestart);
  os::Programs* programs = server.platform.programs.get();
  const std::string exe = server.platform.system ? server.platform.system->exePath() : std::string();
  if (programs == nullptr || exe.empty() || !programs->runElevatedNoWait(exe, {"--elevated"}))
    return failed(kElevationRefused);
  // The elevated copy takes over once this one has gone.
  quitSoon(server, kQuitAfterElevatedStart);
  return succeeded();
}

util::Registration appRegistration(Server& server) {
  ActionTable table{
      {"app.quit", quitAction},
      {"app.close", closeApp},
      {"app.restartAdmin", restartAdmin},
      {"app.openSettings", openSettings},
      {"app.bigWindow", windowAction<&shell::AppWindows::openBigWindow>},
      {"app.toggleWidget", windowAction<&shell::AppWindows::toggleWidget>},
      {"app.widgetClose", windowAction<&shell::AppWindows::closeWidget>},
      {"app.checkUpdate", checkUpdate},
      {"app.downloadUpdate", downloadUpdate},
      {"app.whatsNewSeen", whatsNewSeen},
  };
  if (server.installer != nullptr) {
    table.emplace("app.installPC", installPC);
    table.emplace("app.putOnStick", putOnStick);
  }
  return actionRegistration("app", table, server);
}

}  // namespace api
