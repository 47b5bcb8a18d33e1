#pragma once
// What both clients check before anything leaves the machine: the address's parts, and
// that no method or header could change the request's framing (a line break in a value
// would start a header or a request of its own).
#include <optional>
#include <string>
#include <string_view>

#include "os/http_client.h"

namespace os {

struct HttpUrl {
  bool https = false;
  std::string host;    // a name, an IPv4 address or a bracketed IPv6 address
  int port = 0;        // the scheme's default when the address names none
  std::string target;  // path and query, "/" at least; the fragment is dropped
};

// The parts of an http:// or https:// address, or nothing when it is anything else:
// another scheme, no host, a user name or password, a bad port, spaces or control
// characters.
std::optional<HttpUrl> parseHttpUrl(std::string_view url);

// The failure to answer with when the request can't be sent as it is, else nothing.
std::optional<HttpResponse> requestProblem(const HttpRequest& request);

// A response carrying only a failure.
HttpResponse httpFailure(HttpError error, std::string message);

}  // namespace os
