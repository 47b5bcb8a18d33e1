#include "api/actions.h"

#include "api/app_actions.h"
#include "api/server.h"
#include "api/boost_actions.h"
#include "api/file_actions.h"
#include "api/learn_actions.h"
#include "api/setting_actions.h"

namespace api {

namespace {

const util::json* param(const util::json& body, std::string_view key) {
  if (!body.is_object()) return nullptr;
  auto it = body.find(key);
  return it == body.end() ? nullptr : &*it;
}

// Each subsystem adds its actions here as it is built; names of features not built yet
// answer "Unknown action".
ActionTable buildActionTable() {
  ActionTable t;
  addBoostActions(t);
  addSettingActions(t);
  addLearnActions(t);
  addAppActions(t);
  addFileActions(t);
  return t;
}

}  // namespace

const ActionTable& actionTable() {
  static const ActionTable table = buildActionTable();
  return table;
}

ActionReply dispatch(const ActionTable& table, Server& server, const util::json& body) {
  const util::json* name = param(body, "action");
  if (name == nullptr || !name->is_string()) return failed("Unknown action");
  if (server.subsystems) {
    const std::string& n = name->get_ref<const std::string&>();
    if (const util::ActionHandler* h = server.subsystems->action(n)) {
      util::ActionResult r = (*h)(body);
      return ActionReply{r.ok, r.message};
    }
  }
  auto it = table.find(name->get_ref<const std::string&>());
  if (it == table.end() || !it->second) return failed("Unknown action");
  return it->second(server, body);
}

ActionReply action(Server& server, const util::json& body) {
  return dispatch(actionTable(), server, body);
}

std::string textParam(const util::json& body, std::string_view key) {
  const util::json* v = param(body, key);
  return v != nullptr && v->is_string() ? v->get<std::string>() : std::string();
}

bool boolParam(const util::json& body, std::string_view key) {
  const util::json* v = param(body, key);
  return v != nullptr && v->is_boolean() && v->get<bool>();
}

double numberParam(const util::json& body, std::string_view key) {
  const util::json* v = param(body, key);
  return v != nullptr && v->is_number() ? v->get<double>() : 0.0;
}

util::json objectParam(const util::json& body, std::string_view key) {
  const util::json* v = param(body, key);
  return v != nullptr && v->is_object() ? *v : util::json::object();
}

}  // namespace api
