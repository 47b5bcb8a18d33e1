#include "app/startup.h"

#include "api/http_server.h"
#include "api/server.h"
#include "api/setting_actions.h"
#include "app/access_token.h"
#include "app/quit.h"
#include "app/runtime.h"
#include "app/settings_store.h"
#include "app/single_instance.h"
#include "app/switches.h"
#include "os/basics.h"
#include "os/registry.h"
#include "util/clock.h"
#include "util/tasks.h"

namespace app {

namespace {

constexpr const char* kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// Takes the session's single-instance lock, handing over from another copy if needed.
// False when this process should end and leave the running copy alone.
bool becomeTheOnlyCopy(os::Platform& p, util::Clock& clock, const Switches& sw) {
  os::Instance& inst = *p.instance;
  if (singleInstance(inst, clock, sw.waitForLock())) return true;
  std::string own = p.system ? p.system->exePath() : std::string();
  if (takeOverOtherCopy(inst, clock, own) && singleInstance(inst, clock, true)) return true;
  signalRunningInstance(inst);
  return false;
}

TrayMenuState trayState(os::Platform& p) {
  TrayMenuState s;
  s.autopilot = getSettings().Autopilot;
  if (p.registry) {
    auto entry = p.registry->getString(os::RegRoot::CurrentUser, kRunKey, "Quorvane");
    s.startWithSystem = entry && !entry->empty();
  }
  return s;
}

TrayActions makeTrayActions(os::Platform& p, api::Server& server) {
  TrayActions a;
  a.state = [&p] { return trayState(p); };
  a.setAutopilot = [&server](bool on) { api::setSetting(server, "autopilot", on); };
  a.quit = [] { quitApp(true); };
  return a;
}

}  // namespace

int runProgram(const std::vector<std::string>& args, os::Platform& platform) {
  os::prepareProcess();
  const Switches sw = parseSwitches(args);
  util::Clock& clock = util::systemClock();

  if (!becomeTheOnlyCopy(platform, clock, sw)) return 0;

  loadSettings();

  auto token = makeAccessToken();
  if (!token) return 0;  // without a secret the page can't be protected: don't serve
  static api::Server server{platform, *token};

  auto bound = api::listen();
  if (!bound.ok()) return 0;  // "no free port": end quietly
  server.port = bound.listener.port;

  Runtime& rt = runtime();
  rt.platform = &platform;
  rt.server = &server;
  rt.appURL = makeAppURL(server.port, server.token);

  if (!api::serve(server, bound.listener)) return 0;

  rt.tray = makeTrayActions(platform, server);

  os::ControlHandlers control;
  control.quit = [] { quitApp(true); };
  platform.instance->serveControl(std::move(control));
  platform.instance->publishAddress(rt.appURL);

  // Everything runs on tasks from here on; the process ends in quitApp.
  for (;;) clock.sleep(std::chrono::hours(24));
}

}  // namespace app
