// The parts of the HTTP client's records that are the same on every platform.
#include "os/http_client.h"

#include <cctype>

namespace os {

// The switch has no default, so a compiler can warn when an enumerator is left out; "unknown" is
// reached only by a value outside the enumeration.
const char* httpErrorName(HttpError e) {
  switch (e) {
    case HttpError::none: return "none";
    case HttpError::badUrl: return "badUrl";
    case HttpError::badRequest: return "badRequest";
    case HttpError::connectFailed: return "connectFailed";
    case HttpError::timeout: return "timeout";
    case HttpError::tooLarge: return "tooLarge";
    case HttpError::tls: return "tls";
    case HttpError::redirectRefused: return "redirectRefused";
    case HttpError::file: return "file";
    case HttpError::transport: return "transport";
  }
  return "unknown";
}

// Compares lengths first, then byte by byte with C-library lower-casing, and returns the first
// match, so "Content-Type" finds "content-type".
std::string HttpResponse::header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (n.size() != name.size()) continue;
    bool same = true;
    for (size_t i = 0; i < n.size() && same; ++i)
      same = std::tolower((unsigned char)n[i]) == std::tolower((unsigned char)name[i]);
    if (same) return v;
  }
  return {};
}

}  // namespace os
