#pragma once
// HTTP/1.1 on the wire, without the socket: the bytes of a request, and a reader that
// takes a response's bytes as they arrive (in pieces of any size) and yields its status,
// headers and body. Bounded throughout, so a hostile peer can cost only the caps.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "os/http_client.h"
#include "os/http_request_check.h"

namespace os {

// The request as sent: request line, Host, the caller's headers, a length when there is
// a body, "Connection: close" (one request per connection), then the body.
std::string httpRequestBytes(const HttpRequest& request, const HttpUrl& url);

// The address a Location value points to, resolved against the address it came from;
// nothing when it is not an http or https address.
std::optional<std::string> httpRedirectTarget(const HttpUrl& from, std::string_view location);

class HttpWireReader {
 public:
  // The most bytes of status line, headers and trailers together.
  static constexpr std::size_t kMaxHeadBytes = 64 * 1024;
  static constexpr std::size_t kMaxHeaders = 200;

  // headRequest: the answer has no body whatever its headers say. maxBytes: a body
  // announced longer than this is refused before any of it is read.
  HttpWireReader(bool headRequest, std::uint64_t maxBytes);

  enum class Step {
    needMore,  // all of the input was taken; more is needed
    head,      // the final status line and headers are in; call again for the body
    done,      // the response is complete (bytes after it are ignored)
    failed,    // see problem() and message()
  };
  enum class Problem { none, malformed, tooLarge, truncated, refused };

  // Body bytes go to onBody; when it returns false the reader stops with `refused`.
  using BodyFn = std::function<bool(std::string_view)>;

  // Takes bytes from the front of `input`, leaving what it did not take (after `head`,
  // the start of the body). The head's interim answers (1xx) are skipped.
  Step feed(std::string_view& input, const BodyFn& onBody);
  // The peer closed the connection: completes a body that runs to the close, else fails.
  Step finish();

  int status() const { return status_; }
  // Names in lower case, values trimmed, in the order received.
  const std::vector<std::pair<std::string, std::string>>& headers() const { return headers_; }
  std::string header(std::string_view lowerName) const;
  Problem problem() const { return problem_; }
  const std::string& message() const { return message_; }
  std::uint64_t bodyBytes() const { return bodyBytes_; }

 private:
  enum class State {
    statusLine,
    headers,
    body,
    chunkSize,
    chunkData,
    chunkEnd,
    trailers,
    done,
    failed
  };
  enum class Framing { none, length, chunked, untilClose };

  Step fail(Problem p, std::string message);
  // The next whole line of the head (without its line break), or nothing yet.
  std::optional<std::string> takeLine(std::string_view& input);
  Step onStatusLine(const std::string& line);
  Step onHeaderLine(const std::string& line);
  Step onHeadEnd();
  Step onChunkSizeLine(const std::string& line);
  Step deliver(std::string_view& input, std::uint64_t n, const BodyFn& onBody);

  bool headRequest_;
  std::uint64_t maxBytes_;
  State state_ = State::statusLine;
  Framing framing_ = Framing::none;
  int status_ = 0;
  std::vector<std::pair<std::string, std::string>> headers_;
  std::string line_;             // a head line still arriving
  std::size_t headBytes_ = 0;    // of this response's head, and trailers
  std::uint64_t remaining_ = 0;  // of the body (length) or of the chunk
  std::uint64_t bodyBytes_ = 0;
  Problem problem_ = Problem::none;
  std::string message_;
};

}  // namespace os
