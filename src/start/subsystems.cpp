#include "start/subsystems.h"

#include "api/actions.h"
#include "api/ai_registration.h"

namespace start {

namespace {

// The actions of the Boost tab, the settings, learning, the app's windows and files, from
// the API's action table.
util::Registration pageActions(api::Server& server) {
  util::Registration r;
  r.subsystem = "page actions";
  for (const auto& [name, handler] : api::actionTable()) {
    if (!handler) continue;
    r.actions[name] = [&server, handler = handler](const util::json& body) {
      api::ActionReply a = handler(server, body);
      return util::ActionResult{a.ok, a.message};
    };
  }
  return r;
}

}  // namespace

void registerSubsystems(util::Subsystems& all, api::Server& server) {
  all.add(pageActions(server));
  all.add(api::aiRegistration(server));
  // A new subsystem adds its registration here, e.g. all.add(disk::registration(...)).
}

}  // namespace start
