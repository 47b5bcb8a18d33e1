/*
 * Routes API action requests to handlers. actionRegistration wraps an ActionTable as a subsystem
 * registration. dispatch looks an action up in one table, and action looks it up through
 * server.subsystems. Both read the string "action" field and answer "Unknown action" when the name
 * is missing, not a string, unknown or bound to an empty handler. The Param helpers read typed
 * body fields and give defaults for anything absent or mistyped.
 */
#include "api/actions.h"

#include "api/server.h"

namespace api {

namespace {

const util::json* param(const util::json& body, std::string_view key) {
  if (!body.is_object()) return nullptr;
  auto it = body.find(key);
  return it == body.end() ? nullptr : &*it;
}

const util::json* actionName(const util::json& body) {
  const util::json* name = param(body, "action");
  return name != nullptr && name->is_string() ? name : nullptr;
}

}  // namespace

util::Registration actionRegistration(std::string subsystem, const ActionTable& table,
                                      Server& server) {
  util::Registration r;
  r.subsystem = std::move(subsystem);
  for (const auto& [name, handler] : table) {
    if (!handler) continue;
    // The handler is copied into the closure, but server is captured by reference, so the Server
    // must outlive the registration. Empty handlers are skipped.
    r.actions[name] = [&server, handler = handler](const util::json& body) {
      ActionReply a = handler(server, body);
      return util::ActionResult{a.ok, std::move(a.message)};
    };
  }
  return r;
}

ActionReply dispatch(const ActionTable& table, Server& server, const util::json& body) {
  const util::json* name = actionName(body);
  if (name == nullptr) return failed("Unknown action");
  // get_ref avoids copying the name. actionName has already checked that it is a string.
  auto it = table.find(name->get_ref<const std::string&>());
  if (it == table.end() || !it->second) return failed("Unknown action");
  return it->second(server, body);
}

ActionReply action(Server& server, const util::json& body) {
  const util::json* name = actionName(body);
  if (name == nullptr || server.subsystems == nullptr) return failed("Unknown action");
  const util::ActionHandler* h = server.subsystems->action(name->get_ref<const std::string&>());
  if (h == nullptr || !*h) return failed("Unknown action");
  util::ActionResult r = (*h)(body);
  return ActionReply{r.ok, std::move(r.message)};
}

std::string textParam(const util::json& body, std::string_view key) {
  const util::json* v = param(body, key);
  return v != nullptr && v->is_string() ? v->get<std::string>() : std::string();
}

bool boolParam(const util::json& body, std::string_view key) {
  const util::json* v = param(body, key);
  // A missing field and false both give false, so the caller cannot tell them apart.
  return v != nullptr && v->is_boolean() && v->get<bool>();
}

double numberParam(const util::json& body, std::string_view key) {
  const util::json* v = param(body, key);
  // Any JSON number, whole or not, comes back as a double. Absent or mistyped fields give 0.0.
  return v != nullptr && v->is_number() ? v->get<double>() : 0.0;
}

util::json objectParam(const util::json& body, std::string_view key) {
  const util::json* v = param(body, key);
  // Returns a copy, and an empty object when the field is absent or not an object.
  return v != nullptr && v->is_object() ? *v : util::json::object();
}

}  // namespace api
