#pragma once
// Plain http:// requests over a socket of our own: no library to load for the requests
// the program makes all the time (the local Ollama server).
#include "os/http_client.h"

namespace os::lnx {

// Sends a request whose address was checked (requestProblem) and is http://. Redirects
// are followed only when asked, at most five, and only to other http:// addresses.
HttpResponse sendPlainHttp(const HttpRequest& request);

}  // namespace os::lnx
