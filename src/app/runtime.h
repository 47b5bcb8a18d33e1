#pragma once
// The process-wide objects made at start-up and read afterwards.
#include <string>

#include "app/tray_menu.h"
#include "os/platform.h"

namespace api {
struct Server;
}

namespace shell {
class AppWindows;
}

namespace app {

class App;

struct Runtime {
  os::Platform* platform = nullptr;
  App* app = nullptr;  // the central record; set once at start-up, never replaced
  api::Server* server = nullptr;
  std::string appURL;
  shell::AppWindows* windows = nullptr;  // set once at start-up
  TrayActions tray;  // written once before the tray starts, only read afterwards
};

Runtime& runtime();

}  // namespace app
