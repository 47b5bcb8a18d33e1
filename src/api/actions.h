#pragma once
// The action dispatcher: every click of the page arrives as one JSON object naming an
// action and carrying its parameters; the named handler answers with a success flag
// and a message the page shows.
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "util/json.h"
#include "util/subsystem.h"

namespace api {

struct Server;

struct ActionReply {
  bool ok = false;
  std::string message;
};

inline ActionReply succeeded(std::string message = {}) { return {true, std::move(message)}; }
inline ActionReply failed(std::string message) { return {false, std::move(message)}; }

// A handler gets the whole body and pulls its parameters out with the helpers below.
using ActionHandler = std::function<ActionReply(Server&, const util::json& body)>;
// Action names ("boost.toggle") to handlers; names match exactly, case included.
using ActionTable = std::map<std::string, ActionHandler, std::less<>>;

// A subsystem's registration holding the actions of table, each run against server.
util::Registration actionRegistration(std::string subsystem, const ActionTable& table,
                                      Server& server);

// Looks up body["action"] in table and runs its handler. A missing or non-text
// "action", or a name not in the table, gives {false, "Unknown action"}.
ActionReply dispatch(const ActionTable& table, Server& server, const util::json& body);

// Runs the action a subsystem registered under body["action"] (server.subsystems); any
// other gives {false, "Unknown action"}.
ActionReply action(Server& server, const util::json& body);

// Parameters: a missing key, or a value of another JSON type, gives the empty value
// ("", false, 0, an empty object).
std::string textParam(const util::json& body, std::string_view key);
bool boolParam(const util::json& body, std::string_view key);
double numberParam(const util::json& body, std::string_view key);
util::json objectParam(const util::json& body, std::string_view key);

}  // namespace api
