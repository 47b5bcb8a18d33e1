#pragma once
// The route table: turns one HTTP request into one reply. Knows nothing of sockets, so
// that every route and check is tested without a network.
#include <optional>
#include <string>

#include "util/json.h"

namespace api {

struct Server;

struct HttpRequest {
  std::string method;  // "GET", "POST", ...
  std::string target;  // path and query as sent: "/api/state?tab=disk"
  std::string host;    // the Host header
  std::string xToken;  // the X-Token header; empty when absent
  std::string body;
};

struct HttpReply {
  int status = 200;
  std::string contentType;   // no header when empty
  std::string cacheControl;  // no header when empty
  std::string body;
  std::optional<std::string> location;  // for redirects
};

// Answers one request with the route table.
HttpReply handle(Server& server, const HttpRequest& request);

// The refusal of a request judged on its head alone (target, Host, token; the body is
// not looked at), so that the server refuses it before reading any body; none when the
// request may go on. handle makes the same checks.
std::optional<HttpReply> refusalOfHead(Server& server, const HttpRequest& head);

// Nesting deeper than this makes an action's body malformed, as for the settings file.
inline constexpr int kMaxActionJsonDepth = 256;

// Sets reply to the JSON reply of value: "application/json", "no-store", the JSON text
// with <, > and & escaped, and a newline.
void writeJSON(HttpReply& reply, const util::json& value);

// The plain-text replies.
HttpReply forbidden();
HttpReply notFound();

}  // namespace api
