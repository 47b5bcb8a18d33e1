// Boost.Beast and Asio are heavy to compile: this is the one file that includes them.
#include "api/http_server.h"

#include <atomic>
#include <optional>

#include <boost/asio/detail/socket_ops.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include "api/router.h"
#include "api/server.h"
#include "util/clock.h"
#include "util/tasks.h"

namespace api {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

struct BoundSocket {
  asio::io_context io;
  tcp::acceptor acceptor{io};
};

namespace {

// After refusing a request, this much of what the client still sends is read and
// dropped, so that closing does not reset the connection before the refusal arrives.
constexpr size_t kDrainBytes = 4u << 20;

bool bindLoopback(tcp::acceptor& acceptor, int port) {
  beast::error_code ec;
  const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port));
  acceptor.open(endpoint.protocol(), ec);
  if (ec) return false;
#ifdef _WIN32
  // SO_REUSEADDR on Windows would let another process bind the same port; exclusive
  // use makes a taken port fail to bind, so the next one is tried.
  using exclusive_address_use = asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>;
  acceptor.set_option(exclusive_address_use(true), ec);
#else
  // Rebinding right after a restart while old connections wait in TIME_WAIT; Linux still
  // refuses a port that another socket listens on.
  acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
#endif
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    beast::error_code ignored;
    acceptor.close(ignored);
    return false;
  }
  return true;
}

// The status a broken request is answered with; 0 when the connection itself broke and
// there is nobody to answer.
int refusalStatus(const beast::error_code& ec) {
  if (ec == http::error::body_limit) return 413;
  if (ec == http::error::header_limit || ec == http::error::buffer_overflow) return 431;
  if (ec == http::error::end_of_stream || ec == http::error::partial_message ||
      ec == http::error::need_more || ec == http::error::need_buffer)
    return 0;
  if (ec.category() == http::make_error_code(http::error::bad_method).category()) return 400;
  return 0;
}

const char* refusalText(int status) {
  switch (status) {
    case 413: return "request body too large";
    case 503: return "too many connections";
    case 431: return "request header fields too large";
    case 500: return "internal server error";
    default: return "bad request";
  }
}

template <class Response>
void setHeaders(Response& res, const HttpReply& reply, bool keepAlive) {
  if (!reply.contentType.empty()) res.set(http::field::content_type, reply.contentType);
  if (!reply.cacheControl.empty()) res.set(http::field::cache_control, reply.cacheControl);
  if (reply.location) res.set(http::field::location, *reply.location);
  res.keep_alive(keepAlive);
}

void writeReply(tcp::socket& socket, const HttpReply& reply, unsigned version, bool head,
                bool keepAlive, beast::error_code& ec) {
  const auto status = static_cast<http::status>(reply.status);
  if (head) {
    http::response<http::empty_body> res{status, version};
    setHeaders(res, reply, keepAlive);
    res.content_length(reply.body.size());
    http::write(socket, res, ec);
    return;
  }
  http::response<http::string_body> res{status, version, reply.body};
  setHeaders(res, reply, keepAlive);
  res.prepare_payload();
  http::write(socket, res, ec);
}

void closeSocket(tcp::socket& socket) {
  beast::error_code ignored;
  socket.shutdown(tcp::socket::shutdown_send, ignored);
  socket.close(ignored);
}

// The connection's reading side: while a deadline runs, a read that would wait past it
// fails with timed_out instead of waiting.
class DeadlineReader {
 public:
  using executor_type = tcp::socket::executor_type;

  DeadlineReader(tcp::socket& socket, util::Millis limit) : socket_(socket), limit_(limit) {}

  executor_type get_executor() { return socket_.get_executor(); }
  // Reads from now on must be done within the limit.
  void startDeadline() { deadline_ = util::systemClock().monotonic() + limit_; }
  void stopDeadline() { deadline_.reset(); }

  template <class Buffers>
  size_t read_some(const Buffers& buffers, beast::error_code& ec) {
    if (deadline_ && !readableInTime(ec)) return 0;
    return socket_.read_some(buffers, ec);
  }
  template <class Buffers>
  size_t read_some(const Buffers& buffers) {
    beast::error_code ec;
    size_t n = read_some(buffers, ec);
    if (ec) throw beast::system_error(ec);
    return n;
  }

 private:
  bool readableInTime(beast::error_code& ec) {
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          *deadline_ - util::systemClock().monotonic());
      if (left.count() <= 0) {
        ec = asio::error::timed_out;
        return false;
      }
      const int wait = static_cast<int>(std::min<long long>(left.count() + 1, 60000));
      const int ready = asio::detail::socket_ops::poll_read(socket_.native_handle(), 0, wait, ec);
      if (ready > 0) return true;
      if (ready < 0 && ec != asio::error::interrupted) return false;
      ec = {};
    }
  }

  tcp::socket& socket_;
  util::Millis limit_;
  std::optional<util::MonoTime> deadline_;
};

// Answers a request that can't be read or may not go on, and ends its connection.
void refuse(tcp::socket& socket, DeadlineReader& reader, int status, const HttpReply* reply = nullptr) {
  HttpReply plain;
  plain.status = status;
  plain.contentType = "text/plain; charset=utf-8";
  plain.body = refusalText(status);
  beast::error_code ec;
  writeReply(socket, reply ? *reply : plain, 11, false, false, ec);
  socket.shutdown(tcp::socket::shutdown_send, ec);
  if (!ec) {
    // What the client still sends is dropped as it comes, never kept, and only for a while.
    reader.startDeadline();
    char sink[16384];
    for (size_t drained = 0; drained < kDrainBytes;) {
      size_t n = reader.read_some(asio::buffer(sink), ec);
      if (ec) break;
      drained += n;
    }
  }
  beast::error_code ignored;
  socket.close(ignored);
}

// The request as far as it is known: without its body until the body is read.
HttpRequest toRequest(const http::request<http::string_body>& req) {
  HttpRequest r;
  r.method = std::string(req.method_string());
  r.target = std::string(req.target());
  r.host = std::string(req[http::field::host]);
  r.xToken = std::string(req["X-Token"]);
  r.body = req.body();
  return r;
}

HttpReply answer(Server& server, const http::request<http::string_body>& req) {
  try {
    return handle(server, toRequest(req));
  } catch (...) {
    HttpReply r;
    r.status = 500;
    r.contentType = "text/plain; charset=utf-8";
    r.body = refusalText(500);
    return r;
  }
}

void serveConnection(Server& server, tcp::socket& socket, const ServeLimits& limits) {
  beast::error_code ec;
  socket.set_option(tcp::no_delay(true), ec);
  DeadlineReader reader(socket, limits.headerDeadline);
  // Pipelined bytes of the next request stay in the buffer between requests.
  beast::flat_buffer buffer(kMaxHeaderBytes + kMaxBodyBytes);
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.header_limit(static_cast<std::uint32_t>(kMaxHeaderBytes));
    parser.body_limit(kMaxBodyBytes);
    reader.startDeadline();
    http::read_header(reader, buffer, parser, ec);
    if (ec) {
      if (int status = refusalStatus(ec)) {
        refuse(socket, reader, status);
      } else {
        closeSocket(socket);
      }
      return;
    }
    // The head decides whether the body is wanted at all: a refused request never gets
    // the go-ahead, and its body is dropped as it comes, never stored.
    {
      const auto& head = parser.get();
      // Two Host headers make it unclear which one was checked.
      if (head.count(http::field::host) > 1) {
        refuse(socket, reader, 400);
        return;
      }
      if (std::optional<HttpReply> refusal = refusalOfHead(server, toRequest(head))) {
        refuse(socket, reader, refusal->status, &*refusal);
        return;
      }
    }
    reader.stopDeadline();
    // Clients that ask before sending a body (curl does, above 1 KiB) get the go-ahead
    // instead of waiting for their own time-out.
    if (!parser.is_done() && beast::iequals(parser.get()[http::field::expect], "100-continue"))
      http::write(socket, http::response<http::empty_body>{http::status::continue_, parser.get().version()}, ec);
    if (!ec && !parser.is_done()) http::read(reader, buffer, parser, ec);
    if (ec) {
      if (int status = refusalStatus(ec)) {
        refuse(socket, reader, status);
      } else {
        closeSocket(socket);
      }
      return;
    }
    const auto& req = parser.get();
    const bool keepAlive = req.keep_alive();
    HttpReply reply = answer(server, req);
    writeReply(socket, reply, req.version(), req.method() == http::verb::head, keepAlive, ec);
    if (ec || !keepAlive) {
      closeSocket(socket);
      return;
    }
  }
}

struct ConnectionCount {
  std::atomic<size_t> open{0};
};

// One served connection, counted for as long as it lives.
struct CountedConnection {
  std::shared_ptr<ConnectionCount> count;
  explicit CountedConnection(std::shared_ptr<ConnectionCount> c) : count(std::move(c)) {
    count->open.fetch_add(1);
  }
  ~CountedConnection() { count->open.fetch_sub(1); }
  CountedConnection(const CountedConnection&) = delete;
  CountedConnection& operator=(const CountedConnection&) = delete;
};

void acceptLoop(Server& server, const std::shared_ptr<BoundSocket>& bound, const ServeLimits& limits,
                const util::StopToken& stop) {
  auto count = std::make_shared<ConnectionCount>();
  beast::error_code ec;
  // Accepting never blocks, so that the loop sees a stop within a moment.
  bound->acceptor.non_blocking(true, ec);
  while (!stop.stopRequested()) {
    ec = {};
    if (asio::detail::socket_ops::poll_read(bound->acceptor.native_handle(), 0, 200, ec) <= 0) {
      if (!bound->acceptor.is_open()) return;
      continue;
    }
    auto socket = std::make_shared<tcp::socket>(bound->io);
    bound->acceptor.accept(*socket, ec);
    if (ec == asio::error::would_block || ec == asio::error::try_again) continue;
    if (ec) {
      if (!bound->acceptor.is_open()) return;
      // Out of file handles or the like: give the system a moment instead of spinning.
      stop.sleepFor(util::Millis(50));
      continue;
    }
    // Past the limit a connection is closed at once rather than left waiting: each one
    // holds an open file that the program's own work needs.
    if (count->open.load() >= limits.maxConnections) {
      socket->non_blocking(true, ec);  // the refusal must never wait on this client
      HttpReply busy;
      busy.status = 503;
      busy.contentType = "text/plain; charset=utf-8";
      busy.body = refusalText(503);
      writeReply(*socket, busy, 11, false, false, ec);
      closeSocket(*socket);
      continue;
    }
    // Counted until the task's job is gone, also when no thread could be made for it.
    auto counted = std::make_shared<CountedConnection>(count);
    // The connection task holds the bound socket too, keeping the shared io_context alive.
    util::startTask("http connection", [&server, bound, socket, counted, limits] {
      serveConnection(server, *socket, limits);
    });
  }
}

}  // namespace

ListenResult listen(const std::vector<int>& ports) {
  ListenResult result;
  for (int port : ports) {
    if (port < 0 || port > 65535) continue;
    auto bound = std::make_shared<BoundSocket>();
    if (!bindLoopback(bound->acceptor, port)) continue;
    beast::error_code ec;
    const tcp::endpoint local = bound->acceptor.local_endpoint(ec);
    if (ec) continue;
    result.listener.socket = std::move(bound);
    result.listener.port = local.port();
    return result;
  }
  result.error = "no free port";
  return result;
}

void serveUntil(Server& server, Listener listener, ServeLimits limits, const util::StopToken& stop) {
  if (listener.socket) acceptLoop(server, listener.socket, limits, stop);
}

bool serve(Server& server, Listener listener, ServeLimits limits) {
  if (!listener.socket) return false;
  util::startTask("http server", [&server, listener = std::move(listener),
                                  limits](const util::StopToken& stop) {
    serveUntil(server, listener, limits, stop);
  });
  return true;
}

}  // namespace api
