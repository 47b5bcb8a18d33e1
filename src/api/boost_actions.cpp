#include "api/boost_actions.h"

#include "api/boost_state.h"
#include "api/server.h"
#include "app/app.h"

namespace api {

namespace {

ActionReply boostToggle(Server& server, const util::json&) {
  // Takes the App lock itself: the boost's system calls run without it.
  if (app::App* a = server.app) a->toggleBoost();
  return succeeded();
}

// An empty key gives the choice back to Autopilot; a key no application has changes nothing.
ActionReply targetChoose(Server& server, const util::json& body) {
  const std::string key = textParam(body, "key");
  if (app::App* a = server.app) a->chooseTarget(key);
  return succeeded();
}

// Only "auto", "cpu", "gpu" and "both" change anything; the reply is the same for all.
ActionReply workloadSet(Server& server, const util::json& body) {
  const std::string value = textParam(body, "value");
  if (app::App* a = server.app) {
    std::lock_guard lock(a->mu);
    a->setWorkloadChoice(value);
  }
  return succeeded();
}

}  // namespace

util::Registration boostRegistration(Server& server) {
  const ActionTable table{
      {"boost.toggle", boostToggle},
      {"target.choose", targetChoose},
      {"workload.set", workloadSet},
  };
  util::Registration r = actionRegistration("boost", table, server);
  r.sections.push_back({"boost", "boost", [&server] { return boostState(server); }});
  return r;
}

}  // namespace api
