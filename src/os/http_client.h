#pragma once
// One HTTP client for everything the program fetches: the local Ollama server, update
// files, address look-ups. Every request has an overall deadline and a size cap, follows
// no redirect unless asked, takes no proxy from the environment and verifies TLS
// certificates. Failures come back in the response, never as exceptions.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace os {

struct HttpRequest {
  std::string method = "GET";
  std::string url;  // http:// or https:// only
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // The whole request, from resolving the name to the last body byte. A peer that
  // trickles its answer is dropped when it passes.
  std::chrono::milliseconds deadline{30000};
  // The most body bytes accepted, in memory or in the file.
  std::uint64_t maxBytes = 8u << 20;
  bool followRedirects = false;
  // When set, a 2xx body is streamed into this file instead of `body`. It is written
  // to a temporary file beside it and renamed into place only once complete, so a
  // failed or capped download leaves nothing behind.
  std::string saveTo;
  // Tests only: trust the certificate authorities in this PEM file instead of the
  // system's. Production callers leave it empty.
  std::string caFile;
};

enum class HttpError {
  none,
  badUrl,           // not an http or https address with a host
  badRequest,       // a method or header that would change the request's framing
  connectFailed,    // name not resolved, connection refused or reset before an answer
  timeout,          // the deadline passed
  tooLarge,         // the body is over maxBytes
  tls,              // handshake or certificate verification failed
  redirectRefused,  // a redirect not asked for, too many, or to another scheme
  file,             // the file named by saveTo couldn't be written
  transport,        // anything else that broke the exchange
};

// A short lower-case name for logs and test messages ("timeout", "tooLarge" ...).
const char* httpErrorName(HttpError e);

struct HttpResponse {
  HttpError error = HttpError::none;
  std::string message;  // why, when error is not none
  int status = 0;       // the last status line seen, also on some errors (redirects)
  // The last response's headers, names in lower case, in the order received.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // empty when streamed to a file

  bool ok() const { return error == HttpError::none; }
  // The first value of a header, by name in any case; empty when absent.
  std::string header(std::string_view name) const;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // Sends one request and waits for its answer or failure. Safe to call from several
  // tasks at once.
  virtual HttpResponse send(const HttpRequest& request) = 0;
};

// The real client of this build's operating system.
std::unique_ptr<HttpClient> makeHttpClient();

}  // namespace os
