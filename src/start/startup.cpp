#include "start/startup.h"

#include <cstdio>

#include "api/http_server.h"
#include "api/server.h"
#include "api/setting_actions.h"
#include "app/access_token.h"
#include "app/app.h"
#include "app/quit.h"
#include "app/runtime.h"
#include "settings/settings_store.h"
#include "app/single_instance.h"
#include "app/switches.h"
#include "boost/power_record.h"
#include "api/embedded_files.h"
#include "os/basics.h"
#include "os/registry.h"
#include "quorvane_version.h"
#include "shell/app_windows.h"
#include "shell/browser_windows.h"
#include "shell/install.h"
#include "shell/portable.h"
#include "shell/start_with_system.h"
#include "shell/tray_tooltip.h"
#include "start/subsystems.h"
#include "util/clock.h"
#include "util/tasks.h"

namespace app {

namespace {

// How soon a settings save that failed is tried again.
constexpr util::Millis kSettingsRetryPeriod{5000};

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

TrayMenuState trayState(os::Platform& p, App& a, shell::AppWindows& windows,
                        shell::Installer* installer) {
  TrayMenuState s;
  {
    // The published snapshot: the tray never waits on the tick nor on a boost's start.
    const std::shared_ptr<const app::StateSnapshot> snap = a.snapshot();
    s.boostActive = snap->boostActive;
    s.hasTarget = snap->target.has_value();
    if (snap->target) s.targetName = snap->target->Name;
  }
  s.autopilot = getSettings().Autopilot;
  s.widgetOpen = windows.widgetOpen();
  s.startWithSystem = shell::startWithSystemOn(p.startEntry.get());
  s.onStick = installer != nullptr && installer->runningFromStick();
  return s;
}

// The system ends the session, or another copy is about to replace this one: put back
// everything a running boost changed.
void traySessionEnd(App& a) {
  a.endBoost("", "");
  if (a.restart) a.restart->giveBack();
}

TrayActions makeTrayActions(os::Platform& p, api::Server& server, App& app, shell::AppWindows& windows,
                            shell::Installer* installer) {
  TrayActions a;
  a.state = [&p, &app, &windows, installer] { return trayState(p, app, windows, installer); };
  a.openAppWindow = [&windows] { windows.openAppWindow(); };
  a.openBigWindow = [&windows] { windows.openBigWindow(); };
  a.toggleWidget = [&windows] { windows.toggleWidget(); };
  a.toggleBoost = [&app] { app.toggleBoost(); };
  a.setAutopilot = [&server](bool on) { api::setSetting(server, "autopilot", on); };
  a.setStartWithSystem = [&p](bool on) {
    shell::setStartWithWindows(p.startEntry.get(), p.system ? p.system->exePath() : "", on);
  };
  a.quit = [] { quitApp(true); };
  return a;
}

shell::AppWindows& makeAppWindows(os::Platform& p, util::Clock& clock, const std::string& appURL) {
  shell::AppWindowsSetup s;
  s.desktop = p.desktop.get();
  s.registry = p.registry.get();
  s.clock = &clock;
  s.appURL = appURL;
  s.localDataFolder = localDataDir();
  s.widgetOn = [] { return getSettings().WidgetOn; };
  s.setWidgetOn = [](bool on) {
    if (getSettings().WidgetOn == on) return;
    withSettings([on](Settings& st) { st.WidgetOn = on; });
    saveSettings();
  };
  if (os::Tray* tray = p.tray.get())
    s.balloon = [tray](const std::string& title, const std::string& text) { tray->balloon(title, text); };
  s.startTask = [](std::string name, std::function<void()> job) {
    util::startTask(std::move(name), std::move(job));
  };
  static shell::AppWindows windows(std::move(s));
  return windows;
}

std::string_view embeddedBytes(const char* path) {
  const api::EmbeddedFile* f = api::findEmbeddedFile(path);
  return f ? std::string_view(reinterpret_cast<const char*>(f->data), f->size) : std::string_view();
}

os::TrayPictures trayPictures() {
  return {embeddedBytes("/img/icon.png"), embeddedBytes("/img/icon-boosting.png")};
}

shell::Installer& makeInstaller(os::Platform& p, util::Clock& clock) {
  shell::InstallerSetup s;
  s.system = p.system.get();
  s.install = p.install.get();
  s.startEntry = p.startEntry.get();
  s.programs = p.programs.get();
  s.clock = &clock;
  s.iconPng = std::string(embeddedBytes("/img/icon.png"));
  s.windowClass = shell::kBigWindowClass;
  s.quit = [] { quitApp(true); };
  s.startMenu = os::terms().startMenu;
  static shell::Installer installer(std::move(s));
  return installer;
}

// The icon next to the clock: its menu reads the state each time it opens.
void startTray(os::Platform& p, App& app) {
  if (!p.tray) return;
  const TrayActions& actions = runtime().tray;
  os::TrayCallbacks c;
  c.open = [&actions] { if (actions.openAppWindow) actions.openAppWindow(); };
  c.menu = [&actions] { return trayMenuItems(actions.state(), os::terms().system); };
  c.command = [&actions](int id) { trayCommand(id, actions); };
  c.sessionEnd = [&app] { traySessionEnd(app); };
  p.tray->run(std::move(c), trayPictures());
}

}  // namespace

int runProgram(const std::vector<std::string>& args, os::Platform& platform) {
  const Switches sw = parseSwitches(args);
  if (sw.version) {
    // Asked from a terminal: answer and end before anything starts or is read.
    std::fputs("Quorvane+ " QUORVANE_VERSION "\n", stdout);
    return 0;
  }
  os::prepareProcess();
  util::Clock& clock = util::systemClock();

  if (!becomeTheOnlyCopy(platform, clock, sw)) return 0;

  loadSettings();
  // Where this copy runs from: a copy on a stick ends when the stick is pulled and never
  // starts with the system; any other copy keeps the entry pointing at itself.
  shell::Installer* installer = nullptr;
  if (platform.system && platform.install) {
    installer = &makeInstaller(platform, clock);
    const bool onStick = shell::startPortable(*installer);
    shell::fixStartWithWindows(platform.startEntry.get(), platform.system->exePath(), onStick,
                               platform.install->driveLetters());
  }
  // The updater starts here, after the entry is settled and before the widget.
  // A boost that a killed run left in place: the power setting goes back first.
  if (platform.power) boosting::restorePowerAfterCrash(*platform.power);
  // ... and so do the processes it changed that still run.
  if (platform.processControl) platform.processControl->restoreAfterCrash();
  static std::unique_ptr<App> theApp = newApp(platform, clock);
  App& app = *theApp;

  auto token = makeAccessToken();
  if (!token) return 0;  // without a secret the page can't be protected: don't serve
  static api::Server server{platform, *token};

  auto bound = api::listen();
  if (!bound.ok()) return 0;  // "no free port": end quietly
  server.port = bound.listener.port;

  server.app = &app;
  server.installer = installer;

  Runtime& rt = runtime();
  rt.platform = &platform;
  rt.app = &app;
  rt.server = &server;
  rt.appURL = makeAppURL(server.port, server.token);

  shell::AppWindows& windows = makeAppWindows(platform, clock, rt.appURL);
  rt.windows = &windows;
  server.windows = &windows;
  windows.startWidget();

  if (os::Tray* tray = platform.tray.get()) {
    app.trayUpdate = [tray](bool boosting, const std::string& text) {
      tray->update(boosting, shell::trayTooltip(text));
    };
  }

  // Two owners of one action, route, section or tab stop the program here, loudly.
  start::registerSubsystems(util::subsystems(), server);
  app.subsystems = &util::subsystems();
  util::subsystems().runStartSteps();

  if (!api::serve(server, bound.listener)) return 0;
  util::startTask("tick", [&app](const util::StopToken& stop) { app.run(stop); });
  util::startTask("settings retry", [](const util::StopToken& stop) {
    settingsStore().retryPendingSaves(stop, kSettingsRetryPeriod);
  });

  rt.tray = makeTrayActions(platform, server, app, windows, installer);

  os::ControlHandlers control;
  control.show = [&windows] { util::startTask("open window", [&windows] { windows.openAppWindow(); }); };
  control.endSession = [&app] { traySessionEnd(app); };
  control.quit = [] { quitApp(true); };
  platform.instance->serveControl(std::move(control));
  platform.instance->publishAddress(rt.appURL);

  startTray(platform, app);
  if (!sw.background) util::startTask("open window", [&windows] { windows.openAppWindow(); });
  util::startTask("window watch",
                  [&windows](const util::StopToken& stop) { windows.watchWindowClosed(stop); });

  // Everything runs on tasks from here on; the process ends in quitApp.
  for (;;) clock.sleep(std::chrono::hours(24));
}

}  // namespace app
