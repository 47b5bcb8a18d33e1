// The server over real loopback sockets: concurrency, hostile requests, port choice.
#include "quorvane_version.h"
#include "api/http_server.h"

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include "unit/api/test_server.h"
#include "util/json.h"
#include "util/strings.h"
#include "util/tasks.h"

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// A guard against a hung server, not a timing requirement.
constexpr auto kHangLimit = std::chrono::seconds(20);

struct Reply {
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

// Splits what a server sent into replies (bodies by Content-Length).
std::vector<Reply> parseReplies(std::string raw) {
  std::vector<Reply> out;
  while (!raw.empty()) {
    // A reply's head ends at the first blank line; trailing bytes without one are dropped.
    size_t end = raw.find("\r\n\r\n");
    if (end == std::string::npos) break;
    Reply r;
    const auto lines = util::split(raw.substr(0, end), '\n');
    // The status code sits at characters 9 to 11 of a line such as "HTTP/1.1 200 OK", so a status
    // line shorter than 12 ends the parse.
    if (lines.empty() || lines[0].size() < 12) break;
    r.status = std::atoi(lines[0].substr(9, 3).c_str());
    for (size_t i = 1; i < lines.size(); ++i) {
      size_t colon = lines[i].find(':');
      if (colon == std::string::npos) continue;
      // Header names are lower-cased for lookup and values trimmed, which also removes the '\r'
      // left behind by splitting on '\n'.
      r.headers[util::lower(lines[i].substr(0, colon))] = util::trim(lines[i].substr(colon + 1));
    }
    raw.erase(0, end + 4);
    // Without Content-Length the body is whatever remains, as in a reply that ends by closing; a
    // length past the received data takes only what came.
    size_t len = r.headers.count("content-length") ? std::stoul(r.headers["content-length"]) : raw.size();
    r.body = raw.substr(0, len);
    raw.erase(0, std::min(len, raw.size()));
    out.push_back(std::move(r));
  }
  return out;
}

// Sends bytes and reads until the server closes; nullopt when that takes too long.
// A client that reads only once all is sent (readAfterWrite) needs the server to take
// in the whole request even when it refuses it early.
std::optional<std::string> exchange(int port, const std::string& bytes, bool readAfterWrite = false) {
  asio::io_context io;
  tcp::socket socket(io);
  std::string received;
  bool done = false;
  boost::system::error_code failure;
  // Reads until the server closes; end of file is the normal end, and any other error counts as a
  // failure.
  auto readAll = [&] {
    asio::async_read(socket, asio::dynamic_buffer(received), [&](boost::system::error_code ec, size_t) {
      if (ec != asio::error::eof) failure = ec;
      done = true;
    });
  };
  socket.async_connect({asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port)},
                       [&](boost::system::error_code ec) {
    if (ec) {
      failure = ec;
      done = true;
      return;
    }
    // Everything is sent at once and the sending side closed, as a simple client does.
    asio::async_write(socket, asio::buffer(bytes), [&](boost::system::error_code ec, size_t) {
      if (!ec) socket.shutdown(tcp::socket::shutdown_send, ec);
      if (ec) failure = ec;
      // With readAfterWrite the read starts only after every byte is written, so a server that
      // stopped reading early would stall the write and the call would time out.
      if (readAfterWrite && !ec) readAll();
      if (readAfterWrite && ec) done = true;
    });
    // Otherwise the read runs alongside the write, so a reply sent before the whole request is
    // taken in still arrives.
    if (!readAfterWrite) readAll();
  });
  // run_for returns at the hang limit even if the handlers never finish; done stays false then.
  io.run_for(kHangLimit);
  if (!done || failure) return std::nullopt;
  return received;
}

std::optional<Reply> request(int port, const std::string& bytes, bool readAfterWrite = false) {
  auto raw = exchange(port, bytes, readAfterWrite);
  if (!raw) return std::nullopt;
  auto replies = parseReplies(*raw);
  // Exactly one reply counts; none or several give nullopt.
  if (replies.size() != 1) return std::nullopt;
  return replies[0];
}

std::string hostOf(int port) { return "127.0.0.1:" + std::to_string(port); }

// Adds the token and, unless close is false, Connection: close, so the server ends the connection
// after its reply and exchange reaches end of file.
std::string getRequest(int port, const std::string& target, bool close = true) {
  return "GET " + target + " HTTP/1.1\r\nHost: " + hostOf(port) + "\r\nX-Token: " + apitest::kToken +
         (close ? "\r\nConnection: close" : "") + "\r\n\r\n";
}

// Serves on a thread of its own that no stop of the program's tasks ends (other tests
// stop them), until the test program ends.
void serveForTheWholeRun(api::Server& server, api::Listener listener, api::ServeLimits limits) {
  // The thread keeps a reference to server, so the server must last until the program ends; both
  // callers allocate it and never free it.
  std::thread([&server, listener, limits] {
    api::serveUntil(server, listener, limits, util::StopToken());
  }).detach();
}

// One server for the whole suite, serving until the test program ends.
struct LiveServer {
  // Port 0 here and in listen({0}) leave the choice of port to the system.
  apitest::TestServer ts{0};
  int port = 0;
  LiveServer() {
    api::ListenResult l = api::listen({0});
    // On a failed listen port stays 0, and the SetUp of every test fails on that.
    if (!l.ok()) return;
    port = ts.server.port = l.listener.port;
    serveForTheWholeRun(ts.server, l.listener, {});
  }
};

class HttpServerTest : public ::testing::Test {
 protected:
  static LiveServer& live() {
    static LiveServer* s = new LiveServer;  // never destroyed: its tasks run to the end
    return *s;
  }
  void SetUp() override { ASSERT_NE(live().port, 0); }
  int port() { return live().port; }

  void expectStateServed() {
    auto r = request(port(), getRequest(port(), "/api/state"));
    ASSERT_TRUE(r.has_value()) << "no reply";
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->headers["content-type"], "application/json");
    EXPECT_EQ(r->headers["cache-control"], "no-store");
    // The version served must equal the one this build was made with.
    EXPECT_EQ(util::json::parse(r->body, nullptr, false).value("version", ""), QUORVANE_VERSION);
  }
};

TEST_F(HttpServerTest, ServesPageAndApiWithTheRouterHeaders) {
  expectStateServed();

  // The page is served without a token, to a Host of localhost by name.
  auto page = request(port(), "GET / HTTP/1.1\r\nHost: localhost:" + std::to_string(port()) +
                                  "\r\nConnection: close\r\n\r\n");
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->headers["content-type"], "text/html; charset=utf-8");
  EXPECT_EQ(page->headers["cache-control"], "no-cache");
  EXPECT_NE(page->body.find("<title>Quorvane+</title>"), std::string::npos);

  // /index.html redirects to / and keeps its query.
  auto redirect = request(port(), getRequest(port(), "/index.html?t=abc"));
  ASSERT_TRUE(redirect.has_value());
  EXPECT_EQ(redirect->status, 301);
  EXPECT_EQ(redirect->headers["location"], "/?t=abc");

  // The Host check is case-sensitive: LOCALHOST gets 403 even with the right token.
  auto refused = request(port(), "GET /api/state HTTP/1.1\r\nHost: LOCALHOST:" + std::to_string(port()) +
                                     "\r\nX-Token: " + apitest::kToken + "\r\nConnection: close\r\n\r\n");
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->status, 403);
  EXPECT_EQ(refused->body, "forbidden");

  // Seven bytes of broken JSON get the JSON failure reply, its keys in sorted order and a newline
  // at the end.
  auto posted = request(port(), "POST /api/action HTTP/1.1\r\nHost: " + hostOf(port()) + "\r\nX-Token: " +
                                    apitest::kToken + "\r\nContent-Length: 7\r\nConnection: close\r\n\r\n[broken");
  ASSERT_TRUE(posted.has_value());
  EXPECT_EQ(posted->body, "{\"message\":\"Bad request\",\"ok\":false}\n");
}

TEST_F(HttpServerTest, HeadGivesTheLengthWithoutTheBody) {
  auto full = request(port(), getRequest(port(), "/"));
  // The HEAD reply is read raw, so any byte after the head would show; its Content-Length must
  // equal the size of the GET body.
  auto raw = exchange(port(), "HEAD / HTTP/1.1\r\nHost: " + hostOf(port()) + "\r\nConnection: close\r\n\r\n");
  ASSERT_TRUE(full && raw);
  const size_t end = raw->find("\r\n\r\n");
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ(raw->size(), end + 4) << "no body after the header";
  EXPECT_NE(util::lower(*raw).find("content-length: " + std::to_string(full->body.size())), std::string::npos);
}

TEST_F(HttpServerTest, AClientThatAsksBeforeSendingTheBodyIsToldToGoOn) {
  asio::io_context io;
  tcp::socket s(io);
  s.connect({asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port())});
  // The head announces a two-byte body with Expect: 100-continue and stops; the server must send
  // the interim reply before any body arrives.
  asio::write(s, asio::buffer("POST /api/action HTTP/1.1\r\nHost: " + hostOf(port()) + "\r\nX-Token: " +
                              apitest::kToken + "\r\nExpect: 100-continue\r\nContent-Length: 2\r\n"
                              "Connection: close\r\n\r\n"));
  std::string got;
  boost::system::error_code ec;
  asio::read_until(s, asio::dynamic_buffer(got), "\r\n\r\n", ec);
  ASSERT_FALSE(ec);
  EXPECT_EQ(got, "HTTP/1.1 100 Continue\r\n\r\n");
  asio::write(s, asio::buffer(std::string("{}")));
  // The final reply follows the interim one, which is cut off before parsing; an empty object
  // names no action, so the answer is Unknown action.
  asio::read(s, asio::dynamic_buffer(got), ec);
  auto replies = parseReplies(got.substr(got.find("\r\n\r\n") + 4));
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].body, "{\"message\":\"Unknown action\",\"ok\":false}\n");
}

TEST_F(HttpServerTest, KeepsTheConnectionForPipelinedRequests) {
  // Three requests in one write: the first two keep the connection, the last asks to close it, and
  // the replies come back in order; the netapp and trace queries find nothing and answer null.
  const std::string bytes = getRequest(port(), "/api/state", false) + getRequest(port(), "/api/netapp?key=x", false) +
                            getRequest(port(), "/api/trace?ip=1.1.1.1", true);
  auto raw = exchange(port(), bytes);
  ASSERT_TRUE(raw.has_value());
  auto replies = parseReplies(*raw);
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(util::json::parse(replies[0].body).value("version", ""), QUORVANE_VERSION);
  EXPECT_EQ(replies[1].body, "null\n");
  EXPECT_EQ(replies[2].body, "null\n");
}

TEST_F(HttpServerTest, AStalledClientDoesNotBlockOthers) {
  asio::io_context io;
  std::vector<tcp::socket> stalled;
  // Three clients stall: one mid-head, one that promised 100 bytes of body and sent 5, and one
  // that sent nothing; all stay connected while two other requests are served.
  for (const char* part : {"GET /api/state HTTP/1.1\r\nHost: 127.0", "POST /api/action HTTP/1.1\r\nHost: x\r\n"
                                                                     "Content-Length: 100\r\n\r\n{\"act", ""}) {
    tcp::socket s(io);
    s.connect({asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port())});
    asio::write(s, asio::buffer(std::string(part)));
    stalled.push_back(std::move(s));
  }
  expectStateServed();
  expectStateServed();
}

TEST_F(HttpServerTest, OversizedRequestsAreRefusedWhileOthersAreServed) {
  // 2u << 20 is 2 MiB, past the body limit; it is sent once with a Content-Length and once as 32
  // chunks of 0x10000 = 65536 bytes, while the same bytes in a header give 431.
  const std::string big(2u << 20, 'a');
  std::string chunked;
  for (int i = 0; i < 32; ++i) chunked += "10000\r\n" + std::string(0x10000, 'b') + "\r\n";
  chunked += "0\r\n\r\n";
  struct Case {
    std::string bytes;
    int status;
    bool readAfterWrite = false;
  };
  const std::string head = "POST /api/action HTTP/1.1\r\nHost: " + hostOf(port()) + "\r\nX-Token: " + apitest::kToken;
  const Case cases[] = {
      {head + "\r\nContent-Length: " + std::to_string(big.size()) + "\r\n\r\n" + big, 413},
      {head + "\r\nContent-Length: " + std::to_string(big.size()) + "\r\n\r\n" + big, 413, true},
      {head + "\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked, 413},
      {head + "\r\nX-Padding: " + big + "\r\nContent-Length: 2\r\n\r\n{}", 431},
  };
  // The second case reads only after writing all 2 MiB, so it passes only if the server keeps
  // taking in a body it has already refused.
  std::vector<std::optional<Reply>> refused(std::size(cases));
  std::vector<std::thread> threads;
  // The four refusals run on threads at once while a normal request is served beside them.
  for (size_t i = 0; i < std::size(cases); ++i)
    threads.emplace_back([&, i] { refused[i] = request(port(), cases[i].bytes, cases[i].readAfterWrite); });
  expectStateServed();
  for (auto& t : threads) t.join();
  for (size_t i = 0; i < std::size(cases); ++i) {
    ASSERT_TRUE(refused[i].has_value()) << "case " << i;
    EXPECT_EQ(refused[i]->status, cases[i].status) << "case " << i;
  }
  expectStateServed();

  // Exactly at the limit is still accepted.
  const std::string atLimit = "{\"action\":\"no.such\",\"pad\":\"" +
                              std::string(api::kMaxBodyBytes - 29, 'c') + "\"}";
  // The frame around the padding is 29 bytes, 27 before it and 2 after, so kMaxBodyBytes - 29
  // bytes of padding make the body exactly the limit.
  ASSERT_EQ(atLimit.size(), api::kMaxBodyBytes);
  auto ok = request(port(), head + "\r\nContent-Length: " + std::to_string(atLimit.size()) +
                                "\r\nConnection: close\r\n\r\n" + atLimit);
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(ok->body, "{\"message\":\"Unknown action\",\"ok\":false}\n");
}

TEST_F(HttpServerTest, MalformedRequestsGetABadRequestReply) {
  const std::string h = "Host: " + hostOf(port()) + "\r\n";
  // Each case breaks one rule: an unknown request line, version 9.9, no version, a non-numeric or
  // doubled Content-Length, a header line without a colon, a bad chunk size, a doubled Host, a
  // control byte in the method, and a NUL in a header value.
  const std::string cases[] = {
      "GARBAGE\r\n\r\n",
      "GET / HTTP/9.9\r\n" + h + "\r\n",
      "GET /\r\n\r\n",
      "GET / HTTP/1.1\r\n" + h + "Content-Length: abc\r\n\r\n",
      "GET / HTTP/1.1\r\n" + h + "Content-Length: 1\r\nContent-Length: 2\r\n\r\nab",
      "GET / HTTP/1.1\r\n" + h + "this is no header\r\n\r\n",
      "GET / HTTP/1.1\r\n" + h + "Transfer-Encoding: chunked\r\n\r\nzz\r\n",
      "GET / HTTP/1.1\r\n" + h + h + "\r\n",
      "G\x01T / HTTP/1.1\r\n" + h + "\r\n",
      std::string("GET / HTTP/1.1\r\nHost: 127.0.0.1\0\r\n\r\n", 35),
  };
  for (const auto& bytes : cases) {
    auto r = request(port(), bytes);
    ASSERT_TRUE(r.has_value()) << bytes;
    EXPECT_EQ(r->status, 400) << bytes;
  }
  // A client that sends nothing and leaves gets nothing, and breaks nothing.
  auto silent = exchange(port(), "");
  ASSERT_TRUE(silent.has_value());
  EXPECT_EQ(*silent, "");
  expectStateServed();
}

TEST_F(HttpServerTest, FiftyParallelRequestsAllSucceed) {
  constexpr int kClients = 50;
  std::vector<std::optional<Reply>> replies(kClients);
  std::vector<std::thread> threads;
  for (int i = 0; i < kClients; ++i)
    threads.emplace_back([&, i] {
      // Odd clients ask for the state and even ones for the page, so both paths are served at
      // once.
      replies[i] = request(port(), getRequest(port(), i % 2 ? "/api/state" : "/"));
    });
  for (auto& t : threads) t.join();
  for (int i = 0; i < kClients; ++i) {
    ASSERT_TRUE(replies[i].has_value()) << i;
    EXPECT_EQ(replies[i]->status, 200) << i;
    EXPECT_FALSE(replies[i]->body.empty()) << i;
  }
}

// ---- choosing the port ------------------------------------------------------------------

// Holds a port on 127.0.0.1 the way another program would; empty when it is taken.
std::optional<tcp::acceptor> holdPort(asio::io_context& io, int port) {
  // A failure in open, bind or listen returns nullopt and leaves the acceptor to close.
  tcp::acceptor a(io);
  boost::system::error_code ec;
  a.open(tcp::v4(), ec);
  if (!ec) a.bind({asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port)}, ec);
  if (!ec) a.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return std::nullopt;
  return a;
}

bool portIsFree(int port) {
  asio::io_context io;
  // The acceptor closes as soon as this returns, so the port is only tested, not held.
  return holdPort(io, port).has_value();
}

TEST(Listen, TakesTheNextPortWhenTheFirstIsHeld) {
  asio::io_context io;
  // The tests expect listen() with no ports to try 47811, then 47812, then 47813, and then to let
  // the system choose; a port already taken by another program skips the test rather than failing
  // it.
  auto blocker = holdPort(io, 47811);
  if (!blocker) GTEST_SKIP() << "port 47811 is in use on this machine";
  if (!portIsFree(47812)) GTEST_SKIP() << "port 47812 is in use on this machine";
  api::ListenResult r = api::listen();
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.listener.port, 47812);
  EXPECT_EQ(r.error, "");
}

TEST(Listen, FallsBackToTheSystemsChoiceWhenAllThreeAreHeld) {
  asio::io_context io;
  std::vector<tcp::acceptor> blockers;
  for (int p : {47811, 47812, 47813}) {
    auto b = holdPort(io, p);
    if (!b) GTEST_SKIP() << "port " << p << " is in use on this machine";
    blockers.push_back(std::move(*b));
  }
  api::ListenResult r = api::listen();
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_GT(r.listener.port, 0);
  EXPECT_NE(r.listener.port, 47811);
  EXPECT_NE(r.listener.port, 47812);
  EXPECT_NE(r.listener.port, 47813);
}

TEST(Listen, APortHeldByAnotherSocketIsNeverShared) {
  asio::io_context io;
  auto blocker = holdPort(io, 0);
  ASSERT_TRUE(blocker.has_value());
  const int taken = blocker->local_endpoint().port();
  // Neither -1 nor 70000 is a usable port and the held one is listed twice, so no candidate is
  // left, and listen reports "no free port" with no socket.
  api::ListenResult r = api::listen({taken, taken, -1, 70000});
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.error, "no free port");
  EXPECT_EQ(r.listener.socket, nullptr);

  // Our own listener holds its port against a second listen of the program as well.
  api::ListenResult first = api::listen({0});
  ASSERT_TRUE(first.ok());
  // first stays open until the test ends; a second listen on its port fails, and the port stays
  // held.
  api::ListenResult second = api::listen({first.listener.port});
  EXPECT_FALSE(second.ok());
  EXPECT_EQ(second.error, "no free port");
  EXPECT_FALSE(portIsFree(first.listener.port));
}

TEST(Serve, RefusesAnEmptyListener) {
  apitest::TestServer ts;
  // A default Listener has no socket, and serve returns false for it.
  EXPECT_FALSE(api::serve(ts.server, api::Listener{}));
}

// ---- what a local program could use up ---------------------------------------------

// Sends bytes (without closing) and reads until the reply's head is complete; nullopt
// when none comes.
std::optional<std::string> replyHead(int port, const std::string& bytes) {
  asio::io_context io;
  tcp::socket socket(io);
  std::string received;
  bool done = false;
  socket.async_connect({asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port)},
                       [&](boost::system::error_code ec) {
    // Unlike exchange, the sending side stays open, so any reply head has to come from what was
    // sent so far.
    if (ec) return;
    asio::async_write(socket, asio::buffer(bytes), [&](boost::system::error_code, size_t) {});
    // done is set only once a whole head has arrived; write errors are ignored, so a connection
    // closed by a refusal before all is written still counts if the head arrived.
    asio::async_read_until(socket, asio::dynamic_buffer(received), "\r\n\r\n",
                           [&](boost::system::error_code ec, size_t) { done = !ec; });
  });
  io.run_for(kHangLimit);
  if (!done) return std::nullopt;
  return received.substr(0, received.find("\r\n\r\n"));
}

// Sends bytes and waits for the server to end the connection; what it sent before, or
// nullopt while it still holds the connection open.
std::optional<std::string> untilClosed(asio::io_context& io, tcp::socket& socket, const std::string& bytes) {
  std::string received;
  bool closed = false;
  asio::async_write(socket, asio::buffer(bytes), [&](boost::system::error_code, size_t) {});
  // Any end of the read, whether end of file or an error such as a reset, counts as the server
  // closing.
  asio::async_read(socket, asio::dynamic_buffer(received),
                   [&](boost::system::error_code, size_t) { closed = true; });
  // The same io_context serves several calls, and after run_for has stopped it, restart is needed
  // before it runs handlers again.
  io.restart();
  io.run_for(kHangLimit);
  if (!closed) return std::nullopt;
  return received;
}

// Connects at once and throws if the connection fails.
tcp::socket connected(asio::io_context& io, int port) {
  tcp::socket s(io);
  s.connect({asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port)});
  return s;
}

TEST_F(HttpServerTest, AWrongHostOrTokenIsRefusedBeforeAnyBodyIsAskedForOrRead) {
  // Each head announces a body of exactly the limit and sends none of it.
  const std::string length = "\r\nContent-Length: " + std::to_string(api::kMaxBodyBytes);
  const std::string heads[] = {
      // Would otherwise be told "100 Continue" and then have its megabyte stored.
      "POST /api/action HTTP/1.1\r\nHost: evil.example:" + std::to_string(port()) + "\r\nX-Token: " +
          apitest::kToken + "\r\nExpect: 100-continue" + length + "\r\n\r\n",
      "POST /api/action HTTP/1.1\r\nHost: " + hostOf(port()) + "\r\nExpect: 100-continue" + length +
          "\r\n\r\n",
      // No body follows: only a refusal made on the head can answer.
      "POST /api/action HTTP/1.1\r\nHost: " + hostOf(port()) + "\r\nX-Token: wrong" + length +
          "\r\n\r\n",
      "POST / HTTP/1.1\r\nHost: localhost" + length + "\r\n\r\n",
  };
  for (const auto& head : heads) {
    auto got = replyHead(port(), head);
    ASSERT_TRUE(got.has_value()) << head;
    // Only the first 12 characters are compared: the status line up to its code.
    EXPECT_EQ(got->substr(0, 12), "HTTP/1.1 403") << *got;
  }
  expectStateServed();
}

// A server of a test's own, with small limits; its tasks run to the end of the program.
int serveWithLimits(api::ServeLimits limits) {
  // Allocated and never freed, as the detached serving thread keeps using it.
  auto* ts = new apitest::TestServer(0);
  api::ListenResult l = api::listen({0});
  // 0 means no port could be had; the callers assert on it.
  if (!l.ok()) return 0;
  ts->server.port = l.listener.port;
  serveForTheWholeRun(ts->server, l.listener, limits);
  return l.listener.port;
}

TEST(ServeLimits, ConnectionsPastTheLimitAreClosedAtOnceAndServedAgainOnceOneEnds) {
  // At most 3 connections, with an hour to send the headers, so idle ones aren't timed out during
  // the test.
  const int port = serveWithLimits({3, std::chrono::hours(1)});
  ASSERT_NE(port, 0);
  asio::io_context io;
  std::vector<tcp::socket> held;
  for (int i = 0; i < 3; ++i) held.push_back(connected(io, port));
  // Idle connections up to the limit are kept: a request on one of them is answered.
  auto first = untilClosed(io, held[0], getRequest(port, "/api/state"));
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->substr(0, 12), "HTTP/1.1 200");
  // held[0] was answered and closed; erasing it leaves two held, and the new connection makes
  // three again.
  held.erase(held.begin());
  held.push_back(connected(io, port));  // the third again, once the first has ended...
  for (int tries = 0; tries < 200; ++tries) {  // ...which the server sees a moment later
    tcp::socket probe = connected(io, port);
    auto answer = untilClosed(io, probe, getRequest(port, "/api/state"));
    ASSERT_TRUE(answer.has_value()) << "a connection past the limit was kept waiting";
    // A probe is refused while the server still counts the closed connection; one that gets 200
    // shows the freed slot was seen, and that probe leaves again once answered.
    if (answer->substr(0, 12) == "HTTP/1.1 200") break;
  }
  // Now three are held: one more is refused without waiting for it to say anything.
  tcp::socket extra = connected(io, port);
  auto refused = untilClosed(io, extra, "");
  ASSERT_TRUE(refused.has_value()) << "the connection past the limit was kept open";
  // The server may close without a byte or answer 503 first; either way it doesn't wait for a
  // request.
  EXPECT_TRUE(refused->empty() || refused->substr(0, 12) == "HTTP/1.1 503") << *refused;

  held.clear();  // closing them makes room again
  bool served = false;
  // Retried because the server notices the closes a moment after they happen.
  for (int tries = 0; tries < 200 && !served; ++tries) {
    tcp::socket s = connected(io, port);
    auto r = untilClosed(io, s, getRequest(port, "/api/state"));
    ASSERT_TRUE(r.has_value());
    served = r->substr(0, 12) == "HTTP/1.1 200";
  }
  EXPECT_TRUE(served);
}

TEST(ServeLimits, AConnectionThatDoesNotFinishItsHeadersInTimeIsClosed) {
  // Up to 128 connections, with 200 ms to finish the headers.
  const int port = serveWithLimits({128, std::chrono::milliseconds(200)});
  ASSERT_NE(port, 0);
  asio::io_context io;
  // A connection that sends nothing and one that stops mid-head are both closed after the time
  // limit with nothing sent back.
  for (const std::string& part : {std::string(), std::string("GET /api/state HTTP/1.1\r\nHost: 127.0")}) {
    tcp::socket s = connected(io, port);
    auto got = untilClosed(io, s, part);
    ASSERT_TRUE(got.has_value()) << "still open: " << part;
    EXPECT_EQ(*got, "");
  }
  // A keep-alive connection is answered, then closed when no next request comes.
  tcp::socket s = connected(io, port);
  // The request keeps the connection alive, so the close that follows the one reply comes from the
  // idle time limit.
  auto got = untilClosed(io, s, getRequest(port, "/api/state", false));
  ASSERT_TRUE(got.has_value()) << "an idle keep-alive connection was kept open";
  auto replies = parseReplies(*got);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].status, 200);
}

// Quit asks every task to stop: the accept loop is one of them and ends in time. Run in a
// process of its own, as stopping tasks would end every other test's server too.
TEST(ServeStop, TheAcceptLoopEndsWhenQuitAsksTheTasksToStop) {
  // The threadsafe style runs the block in a fresh run of the test program, so its stopTasks ends
  // only that process's server.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The exit code names the failing step: 2 for listen or serve, 3 when the accept loop isn't the
  // one stoppable task, and 4 when tasks outlast the 30 seconds or are still counted; std::_Exit
  // leaves without running destructors.
  EXPECT_EXIT(
      {
        apitest::TestServer ts(0);
        api::ListenResult l = api::listen({0});
        ts.server.port = l.listener.port;
        if (!l.ok() || !api::serve(ts.server, l.listener)) std::_Exit(2);
        if (util::stoppableTasksRunning() != 1) std::_Exit(3);
        const auto late = util::stopTasks(std::chrono::seconds(30));
        std::_Exit(late.empty() && util::stoppableTasksRunning() == 0 ? 0 : 4);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
