#include "api/app_actions.h"

#include "api/server.h"
#include "app/quit.h"
#include "util/clock.h"
#include "util/tasks.h"

namespace api {

namespace {

// Quits after a short pause so the reply reaches the page first.
void quitSoon(util::Millis delay) {
  util::startTask("quit", [delay] {
    util::systemClock().sleep(delay);
    app::quitApp(true);
  });
}

ActionReply quit(Server&, const util::json&) {
  quitSoon(util::Millis(300));
  return succeeded();
}

}  // namespace

void addAppActions(ActionTable& table) {
  table.emplace("app.quit", quit);
}

}  // namespace api
