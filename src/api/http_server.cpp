// Boost.Beast and Asio are heavy to compile: this is the one file that includes them.
#include "api/http_server.h"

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

// Answers a request that can't be read and ends its connection.
void refuse(tcp::socket& socket, int status) {
  HttpReply reply;
  reply.status = status;
  reply.contentType = "text/plain; charset=utf-8";
  reply.body = refusalText(status);
  beast::error_code ec;
  writeReply(socket, reply, 11, false, false, ec);
  socket.shutdown(tcp::socket::shutdown_send, ec);
  if (!ec) {
    char sink[16384];
    for (size_t drained = 0; drained < kDrainBytes;) {
      size_t n = socket.read_some(asio::buffer(sink), ec);
      if (ec) break;
      drained += n;
    }
  }
  beast::error_code ignored;
  socket.close(ignored);
}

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

void serveConnection(Server& server, tcp::socket& socket) {
  beast::error_code ec;
  socket.set_option(tcp::no_delay(true), ec);
  // Pipelined bytes of the next request stay in the buffer between requests.
  beast::flat_buffer buffer(kMaxHeaderBytes + kMaxBodyBytes);
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.header_limit(static_cast<std::uint32_t>(kMaxHeaderBytes));
    parser.body_limit(kMaxBodyBytes);
    http::read_header(socket, buffer, parser, ec);
    // Clients that ask before sending a body (curl does, above 1 KiB) get the go-ahead
    // instead of waiting for their own time-out.
    if (!ec && !parser.is_done() && beast::iequals(parser.get()[http::field::expect], "100-continue"))
      http::write(socket, http::response<http::empty_body>{http::status::continue_, parser.get().version()}, ec);
    if (!ec && !parser.is_done()) http::read(socket, buffer, parser, ec);
    if (ec) {
      if (int status = refusalStatus(ec)) {
        refuse(socket, status);
      } else {
        closeSocket(socket);
      }
      return;
    }
    const auto& req = parser.get();
    // Two Host headers make it unclear which one was checked.
    if (req.count(http::field::host) > 1) {
      refuse(socket, 400);
      return;
    }
    const bool keepAlive = req.keep_alive();
    HttpReply reply = answer(server, req);
    writeReply(socket, reply, req.version(), req.method() == http::verb::head, keepAlive, ec);
    if (ec || !keepAlive) {
      closeSocket(socket);
      return;
    }
  }
}

void acceptLoop(Server& server, const std::shared_ptr<BoundSocket>& bound) {
  for (;;) {
    auto socket = std::make_shared<tcp::socket>(bound->io);
    beast::error_code ec;
    bound->acceptor.accept(*socket, ec);
    if (ec) {
      if (!bound->acceptor.is_open()) return;
      // Out of file handles or the like: give the system a moment instead of spinning.
      util::systemClock().sleep(util::Millis(50));
      continue;
    }
    // The connection task holds the bound socket too, keeping the shared io_context alive.
    util::startTask("http connection", [&server, bound, socket] { serveConnection(server, *socket); });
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

bool serve(Server& server, Listener listener) {
  if (!listener.socket) return false;
  util::startTask("http server", [&server, bound = std::move(listener.socket)] { acceptLoop(server, bound); });
  return true;
}

}  // namespace api
