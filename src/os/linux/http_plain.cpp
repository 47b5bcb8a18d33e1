// The plain HTTP client: one blocking exchange per connection, every wait cut by the
// request's deadline.
#include "os/linux/http_plain.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <memory>

#include "os/http_body_sink.h"
#include "os/http_request_check.h"
#include "os/http_wire.h"
#include "os/linux/errno_text.h"
#include "os/linux/fd.h"

namespace os::lnx {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMaxRedirects = 5;

// The end time is fixed once, at construction, so the connects, sends and receives of a request
// and all its redirects draw from one budget rather than each getting the full one.
class Deadline {
 public:
  // A zero or negative budget is raised to 1 ms, and the time-out messages report that raised
  // figure.
  explicit Deadline(std::chrono::milliseconds budget)
      : budget_(std::max<std::chrono::milliseconds>(budget, std::chrono::milliseconds(1))),
        end_(Clock::now() + budget_) {}
  // What is left for the next wait, 0 once it passed.
  int msLeft() const {
    // Rounding up means 0.2 ms left gives 1, not 0: a time-out is declared only once the end has
    // passed. The clamp keeps poll's int argument in range and turns a negative remainder into 0.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(end_ - Clock::now()).count();
    return int(std::clamp<long long>(left, 0, INT_MAX));
  }
  long long budgetMs() const { return budget_.count(); }

 private:
  std::chrono::milliseconds budget_;
  Clock::time_point end_;
};

// A failure of one exchange, before it is put into the response.
struct Failure {
  HttpError error = HttpError::none;
  std::string message;
  // True only when an error is set, so callers can write if (Failure f = ...) and go on when
  // nothing failed.
  explicit operator bool() const { return error != HttpError::none; }
};

// For example, a 5000 ms budget with 1200 bytes read gives "Operation timed out after 5000
// milliseconds with 1200 bytes received".
Failure timedOut(const Deadline& d, std::uint64_t received) {
  return {HttpError::timeout, "Operation timed out after " + std::to_string(d.budgetMs()) +
                                  " milliseconds with " + std::to_string(received) +
                                  " bytes received"};
}

// Waits until fd is ready for `events`; false with `failure` set when the deadline
// passed or the wait broke.
bool waitFor(int fd, short events, const Deadline& d, std::uint64_t received, Failure& failure) {
  // A poll that ends by its own time-out (0) or by EINTR loops back. msLeft then decides: at 0 it
  // reports the time-out, otherwise it waits for whatever is left.
  while (true) {
    const int ms = d.msLeft();
    if (ms == 0) {
      failure = timedOut(d, received);
      return false;
    }
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, ms);
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) {
      failure = {HttpError::transport, "poll: " + errnoText(errno)};
      return false;
    }
  }
}

// Drops the first and last characters when the host starts with '[', so "[::1]" reaches
// getaddrinfo as "::1". Any other host passes unchanged.
std::string bareHost(const std::string& host) {
  return host.size() > 2 && host.front() == '[' ? host.substr(1, host.size() - 2) : host;
}

// A connected socket to the address's host and port, trying each address the name has.
UniqueFd connectTo(const HttpUrl& url, const Deadline& d, Failure& failure) {
  const std::string host = bareHost(url.host);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (int rc = ::getaddrinfo(host.c_str(), std::to_string(url.port).c_str(), &hints, &found);
      rc != 0) {
    failure = {HttpError::connectFailed, "Could not resolve host: " + host};
    return {};
  }
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(found, ::freeaddrinfo);
  // Starts with a cause so that the final message names one even when no attempt sets errno.
  int lastError = ECONNREFUSED;
  for (addrinfo* a = found; a; a = a->ai_next) {
    // Nonblocking, so connect returns EINPROGRESS at once and the wait for it is bounded by the
    // deadline.
    UniqueFd s(
        ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
    if (!s.valid()) {
      lastError = errno;
      continue;
    }
    if (::connect(s.get(), a->ai_addr, a->ai_addrlen) == 0) return s;
    if (errno != EINPROGRESS) {
      lastError = errno;
      continue;
    }
    // A time-out on one address ends the whole attempt, and later addresses are not tried because
    // the budget is spent. Any other wait failure also returns.
    if (!waitFor(s.get(), POLLOUT, d, 0, failure)) {
      if (failure.error == HttpError::timeout)
        failure.message =
            "Connection timed out after " + std::to_string(d.budgetMs()) + " milliseconds";
      return {};
    }
    int err = 0;
    socklen_t len = sizeof err;
    // Once the socket is writable, SO_ERROR tells whether the connect succeeded. A refused address
    // records its error and moves on to the next.
    if (::getsockopt(s.get(), SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) return s;
    lastError = err ? err : errno;
  }
  failure = {HttpError::connectFailed, "Failed to connect to " + host + " port " +
                                           std::to_string(url.port) + ": " + errnoText(lastError)};
  return {};
}

Failure sendAll(int fd, std::string_view bytes, const Deadline& d) {
  Failure failure;
  while (!bytes.empty()) {
    if (!waitFor(fd, POLLOUT, d, 0, failure)) return failure;
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE that would end the
    // process.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return {HttpError::transport, "Failed sending the request: " + errnoText(errno)};
    }
    bytes.remove_prefix(std::size_t(n));
  }
  return failure;
}

bool isRedirect(int status) { return status >= 300 && status < 400; }

// One request and its answer over a connection of its own. The head goes into response;
// the body into sink, except for a redirect's, which nobody reads.
Failure exchange(const HttpRequest& req, const HttpUrl& url, const Deadline& d, HttpBodySink& sink,
                 HttpResponse& response) {
  Failure failure;
  UniqueFd s = connectTo(url, d, failure);
  if (!s.valid()) return failure;
  if (Failure f = sendAll(s.get(), httpRequestBytes(req, url), d)) return f;

  // Told about HEAD, the reader expects no body after the head. maxBytes lets it refuse a body
  // over the cap.
  HttpWireReader reader(req.method == "HEAD", req.maxBytes);
  HttpBodySink::Put sinkProblem = HttpBodySink::Put::ok;
  // Returning false when the sink refuses makes the reader report Problem::refused. sinkProblem
  // keeps the reason, so failed() can tell "too large" from a write failure.
  const HttpWireReader::BodyFn onBody = [&](std::string_view piece) {
    sinkProblem = sink.put(piece.data(), piece.size());
    return sinkProblem == HttpBodySink::Put::ok;
  };
  auto failed = [&]() -> Failure {
    switch (reader.problem()) {
      case HttpWireReader::Problem::tooLarge: return {HttpError::tooLarge, reader.message()};
      case HttpWireReader::Problem::refused:
        if (sinkProblem == HttpBodySink::Put::tooLarge)
          return {HttpError::tooLarge, "Maximum file size exceeded"};
        return {HttpError::file, "Couldn't write " + req.saveTo};
      default: return {HttpError::transport, reader.message()};
    }
  };

  char buffer[16 * 1024];
  std::uint64_t received = 0;
  while (true) {
    if (!waitFor(s.get(), POLLIN, d, received, failure)) return failure;
    const ssize_t n = ::recv(s.get(), buffer, sizeof buffer, 0);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return {HttpError::transport,
              "Failure when receiving data from the peer: " + errnoText(errno)};
    }
    received += std::uint64_t(n);
    HttpWireReader::Step step;
    // A read of 0 means the peer closed. finish decides whether that ends the answer cleanly or
    // cuts it short.
    if (n == 0) {
      step = reader.finish();
    } else {
      std::string_view input(buffer, std::size_t(n));
      // feed is called again after it reports the head, so the rest of the same read goes on to
      // the body in this pass.
      do {
        step = reader.feed(input, onBody);
        if (step == HttpWireReader::Step::head) {
          response.status = reader.status();
          response.headers = reader.headers();
          // A redirect's body is not the answer, whether or not it is followed.
          if (isRedirect(reader.status()) && !reader.header("location").empty()) return {};
        }
      } while (step == HttpWireReader::Step::head);
    }
    if (step == HttpWireReader::Step::done) return {};
    if (step == HttpWireReader::Step::failed) return failed();
  }
}

// The request to send to a redirect's target: a 303, or a 301/302 after a POST, is
// followed by a GET without body, as browsers do.
HttpRequest redirected(HttpRequest req, int status, std::string target) {
  req.url = std::move(target);
  // For example, a POST answered by 302 becomes a GET without body. A PUT answered by 302 keeps
  // its method and body, and so does any request answered by 307 or 308.
  if ((status == 303 && req.method != "HEAD") ||
      ((status == 301 || status == 302) && req.method == "POST")) {
    req.method = "GET";
    req.body.clear();
  }
  return req;
}

}  // namespace

HttpResponse sendPlainHttp(const HttpRequest& request) {
  const Deadline deadline(request.deadline);
  HttpResponse response;
  HttpBodySink sink(response.body, request.saveTo, request.maxBytes);
  // Discarding the sink drops any partial file or body before the failure is returned.
  auto fail = [&](HttpError error, std::string message) {
    response.error = error;
    response.message = std::move(message);
    sink.discard();
    return response;
  };

  HttpRequest current = request;
  // followed counts the redirects already taken. With kMaxRedirects 5, the first request and five
  // followed ones are sent, and a sixth redirect is refused.
  for (int followed = 0;; ++followed) {
    const HttpUrl url = *parseHttpUrl(current.url);
    if (Failure f = exchange(current, url, deadline, sink, response))
      return fail(f.error, std::move(f.message));
    const std::string location = response.header("location");
    if (!isRedirect(response.status) || location.empty()) break;

    // Resolves the Location against the address just requested, so a relative target works.
    const auto target = httpRedirectTarget(url, location);
    if (!request.followRedirects)
      return fail(HttpError::redirectRefused, "Redirected to " + target.value_or(location));
    if (followed == kMaxRedirects)
      return fail(HttpError::redirectRefused,
                  "Maximum (" + std::to_string(kMaxRedirects) + ") redirects followed");
    if (!target || parseHttpUrl(*target)->https)
      return fail(HttpError::redirectRefused, "Refused a redirect to " + location);
    current = redirected(std::move(current), response.status, *target);
  }

  // Only a successful answer becomes the file; an error page is not the download.
  if (sink.toFile() && (response.status < 200 || response.status > 299)) {
    sink.discard();
  } else if (!sink.commit()) {
    response.error = HttpError::file;
    response.message = "Couldn't write " + request.saveTo;
  }
  return response;
}

}  // namespace os::lnx
