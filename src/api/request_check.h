#pragma once
// Who may talk to the server: the Host header must name the loopback address and the
// bound port, and API calls must present the access token.
#include <string>
#include <string_view>

#include "api/url.h"

namespace api {

// True when host is exactly "127.0.0.1:<port>" or "localhost:<port>", byte for byte.
// Anything else (upper case, no port, IPv6, a trailing dot, blanks) is refused, which
// keeps pages of other sites that resolve their name to 127.0.0.1 out.
bool checkHost(std::string_view host, int port);

// True when presented equals token, compared in time that does not depend on where
// they differ. An empty token matches nothing.
bool tokenMatches(std::string_view presented, std::string_view token);

// The token a request presents: the "X-Token" header, or when that is absent or empty,
// the first "t" query parameter.
std::string presentedToken(std::string_view xTokenHeader, const Query& query);

}  // namespace api
