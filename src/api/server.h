#pragma once
// The HTTP-facing record: one per process, made at start-up and alive until the process
// ends. The token and port are written once before serving starts and only read after.
#include <functional>
#include <string>

#include "api/state_cache.h"
#include "util/subsystem.h"

namespace os {
struct Platform;
}

namespace app {
class App;
}

namespace shell {
class AppWindows;
class Installer;
class Updater;
}

namespace api {

struct Server {
  // The operating system's facilities that the handlers ask (administrator test, ...).
  os::Platform& platform;
  // The access token: 32 lower-case hex digits, made at start-up.
  std::string token;
  // The bound TCP port on 127.0.0.1.
  int port = 0;

  // The central record; set once at start-up before serving, null only in tests that
  // need no application state.
  app::App* app = nullptr;

  // The browser windows (big window, widget); null where there are none (tests).
  shell::AppWindows* windows = nullptr;

  // Where the program runs from and its copies; null in tests that need none.
  shell::Installer* installer = nullptr;
  // Signed self-updates and the new version's notes; null in programs built without an
  // update source (tests).
  shell::Updater* updater = nullptr;

  // Ends the program for "app.quit" and after an elevated restart; empty: quitApp with
  // the windows closed. Tests put a recorder here.
  std::function<void()> quit;
  // The subsystems' actions, routes and state sections; tests give a registry of their own.
  util::Subsystems* subsystems = &util::subsystems();

  // The state document's text, made again only when what it shows may have changed.
  StateCache stateCache;

  // Added by the subsystems as they arrive: `net`, `scan`, `speed`, and the collector,
  // clean-up and local-model caches, each cache with its own lock.
};

}  // namespace api
