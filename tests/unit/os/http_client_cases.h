#pragma once
// How the HTTP client of either platform behaves against the loopback test server:
// answers, request framing, the deadline, the size cap, downloads into files,
// redirects. Included by each platform's client test, which adds what only that
// platform can test (proxies from the environment, TLS).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "os/http_client.h"
#include "unit/os/http_error_print.h"
#include "unit/os/loopback_http_server.h"
#include "unit/os/scratch_folder.h"

namespace httptest {

using namespace std::chrono_literals;
using os::HttpError;
using os::HttpRequest;
using os::HttpResponse;

inline HttpRequest get(const std::string& url) {
  HttpRequest r;
  r.url = url;
  r.deadline = 20s;  // generous: the machine may be busy; deadline cases set their own
  return r;
}

inline HttpResponse send(const HttpRequest& r) { return os::makeHttpClient()->send(r); }

class HttpClientTest : public testing::Test {
 protected:
  LoopbackHttpServer server;
};

TEST_F(HttpClientTest, AnswersWithStatusHeadersAndBody) {
  HttpResponse r = send(get(server.url("/ok")));
  ASSERT_TRUE(r.ok()) << os::httpErrorName(r.error) << ": " << r.message;
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "hello");
  EXPECT_EQ(r.header("X-TEST"), "yes");
  EXPECT_EQ(r.header("content-length"), "5");
  EXPECT_EQ(r.header("x-missing"), "");
}

TEST_F(HttpClientTest, StatusOtherThanSuccessIsAnAnswerNotAFailure) {
  HttpResponse r = send(get(server.url("/status/404")));
  EXPECT_TRUE(r.ok()) << r.message;
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.body, "missing");
}

TEST_F(HttpClientTest, SendsMethodHeadersAndBodyAsGiven) {
  struct Case {
    const char* method;
    std::string body;
    const char* requestLine;
  } cases[] = {
      {"GET", "", "GET /echo HTTP/1.1\r\n"},
      {"POST", R"({"model":"m","keep_alive":0})", "POST /echo HTTP/1.1\r\n"},
      {"PUT", "replace", "PUT /echo HTTP/1.1\r\n"},
      {"DELETE", "", "DELETE /echo HTTP/1.1\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    HttpRequest req = get(server.url("/echo"));
    req.method = c.method;
    req.body = c.body;
    req.headers = {{"Content-Type", "application/json"}, {"User-Agent", "Quorvane+ test"}};
    HttpResponse r = send(req);
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(r.body.rfind(c.requestLine, 0), 0u) << r.body;
    EXPECT_NE(r.body.find("\r\nContent-Type: application/json\r\n"), std::string::npos);
    EXPECT_NE(r.body.find("\r\nUser-Agent: Quorvane+ test\r\n"), std::string::npos);
    EXPECT_EQ(r.body.substr(r.body.find("\r\n\r\n") + 4), c.body);
    // Nothing waits for a "100 Continue" the server never sends.
    EXPECT_EQ(r.body.find("Expect:"), std::string::npos);
  }
}

TEST_F(HttpClientTest, HeadAnswersWithoutBody) {
  HttpRequest req = get(server.url("/ok"));
  req.method = "HEAD";
  HttpResponse r = send(req);
  ASSERT_TRUE(r.ok()) << r.message;
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "");
  EXPECT_EQ(server.hits("/ok"), 1);
}

// Requests that can't be sent as they are fail before anything leaves the machine.
TEST_F(HttpClientTest, RefusesMalformedRequestsWithoutSending) {
  struct Case {
    const char* what;
    HttpRequest req;
    HttpError error;
  } cases[] = {
      {"other scheme", get("ftp://127.0.0.1:" + std::to_string(server.port()) + "/echo"),
       HttpError::badUrl},
      {"file address", get("file:///etc/passwd"), HttpError::badUrl},
      {"no host", get("http:///echo"), HttpError::badUrl},
      {"line break in header", get(server.url("/echo")), HttpError::badRequest},
      {"space in method", get(server.url("/echo")), HttpError::badRequest},
  };
  cases[3].req.headers = {{"X-A", "1\r\nX-Injected: 2"}};
  cases[4].req.method = "GET /other";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HttpResponse r = send(c.req);
    EXPECT_EQ(r.error, c.error) << os::httpErrorName(r.error);
    EXPECT_FALSE(r.message.empty());
  }
  // The same server answers a good request, so its silence above means something.
  EXPECT_TRUE(send(get(server.url("/echo"))).ok());
  EXPECT_EQ(server.hits("/echo"), 1);
}

// The deadline covers the whole request: a peer that answers slowly is dropped as
// surely as one that never answers. Without it /trickle completes after a minute and
// /hang closes the connection after a minute: neither would be a time-out.
TEST_F(HttpClientTest, OverallDeadlineDropsSlowAndSilentPeers) {
  for (const char* path : {"/trickle", "/hang"}) {
    SCOPED_TRACE(path);
    HttpRequest req = get(server.url(path));
    req.deadline = 1500ms;
    HttpResponse r = send(req);
    EXPECT_EQ(r.error, HttpError::timeout) << os::httpErrorName(r.error) << ": " << r.message;
    EXPECT_EQ(r.body, "");
    EXPECT_EQ(server.hits(path), 1);
  }
}

TEST_F(HttpClientTest, BodyOverTheCapIsRefused) {
  struct Case {
    const char* path;
    std::uint64_t cap;
    HttpError error;
  } cases[] = {
      {"/ok", 5, HttpError::none},  // exactly at the cap
      {"/ok", 4, HttpError::tooLarge},
      {"/huge", 1u << 20, HttpError::tooLarge},              // refused by its length
      {"/huge-unannounced", 1u << 20, HttpError::tooLarge},  // refused while it arrives
      {"/huge-unannounced", LoopbackHttpServer::kHugeSize, HttpError::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " cap " + std::to_string(c.cap));
    HttpRequest req = get(server.url(c.path));
    req.maxBytes = c.cap;
    HttpResponse r = send(req);
    EXPECT_EQ(r.error, c.error) << os::httpErrorName(r.error) << ": " << r.message;
    // Every body that is kept here is exactly its cap long.
    EXPECT_EQ(r.body.size(), c.error == HttpError::none ? c.cap : 0u);
  }
}

TEST_F(HttpClientTest, StreamsIntoAFileOnlyWhenTheWholeBodyArrived) {
  struct Case {
    const char* path;
    std::uint64_t cap;
    HttpError error;
    const char* fileAfter;  // null: no file at all
  } cases[] = {
      {"/ok", 1024, HttpError::none, "hello"},
      {"/huge", 1u << 20, HttpError::tooLarge, nullptr},
      {"/huge-unannounced", 1u << 20, HttpError::tooLarge, nullptr},
      {"/status/404", 1024, HttpError::none, nullptr},  // an error page is not the file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ostest::ScratchFolder dir;
    HttpRequest req = get(server.url(c.path));
    req.maxBytes = c.cap;
    req.saveTo = dir / "download.bin";
    HttpResponse r = send(req);
    EXPECT_EQ(r.error, c.error) << os::httpErrorName(r.error) << ": " << r.message;
    EXPECT_EQ(r.body, "");
    if (c.fileAfter) {
      EXPECT_EQ(dir.files(), std::vector<std::string>{"download.bin"});
      EXPECT_EQ(ostest::readFile(req.saveTo), c.fileAfter);
    } else {
      EXPECT_EQ(dir.files(), std::vector<std::string>{});
    }
  }
}

TEST_F(HttpClientTest, FailedDownloadLeavesThePreviousFileAlone) {
  ostest::ScratchFolder dir;
  ostest::writeFile(dir / "app.zip", "previous version");
  HttpRequest req = get(server.url("/huge-unannounced"));
  req.maxBytes = 1u << 20;
  req.saveTo = dir / "app.zip";
  EXPECT_EQ(send(req).error, HttpError::tooLarge);
  EXPECT_EQ(ostest::readFile(dir / "app.zip"), "previous version");
  EXPECT_EQ(dir.files(), std::vector<std::string>{"app.zip"});

  req.url = server.url("/ok");
  ASSERT_TRUE(send(req).ok());
  EXPECT_EQ(ostest::readFile(dir / "app.zip"), "hello");
}

TEST_F(HttpClientTest, UnwritableDestinationIsAFileFailure) {
  ostest::ScratchFolder dir;
  HttpRequest req = get(server.url("/ok"));
  req.saveTo = dir / "no-such-folder/download.bin";
  HttpResponse r = send(req);
  EXPECT_EQ(r.error, HttpError::file) << os::httpErrorName(r.error);
  EXPECT_EQ(server.hits("/ok"), 1);
}

TEST_F(HttpClientTest, RedirectsAreRefusedUnlessAsked) {
  HttpResponse refused = send(get(server.url("/redirect")));
  EXPECT_EQ(refused.error, HttpError::redirectRefused) << os::httpErrorName(refused.error);
  EXPECT_EQ(refused.status, 302);
  EXPECT_EQ(refused.body, "");
  EXPECT_EQ(server.hits("/redirect"), 1);
  EXPECT_EQ(server.hits("/ok"), 0);

  HttpRequest follow = get(server.url("/redirect"));
  follow.followRedirects = true;
  HttpResponse followed = send(follow);
  ASSERT_TRUE(followed.ok()) << followed.message;
  EXPECT_EQ(followed.status, 200);
  EXPECT_EQ(followed.body, "hello");
  EXPECT_EQ(followed.header("x-test"), "yes");  // the final answer's headers
  EXPECT_EQ(server.hits("/ok"), 1);

  HttpRequest loop = get(server.url("/loop"));
  loop.followRedirects = true;
  HttpResponse looped = send(loop);
  EXPECT_EQ(looped.error, HttpError::redirectRefused) << os::httpErrorName(looped.error);
  EXPECT_GT(server.hits("/loop"), 1);
  EXPECT_LT(server.hits("/loop"), 10);
}

TEST_F(HttpClientTest, ClosedPortIsAConnectFailure) {
  const int port = httptest::closedLoopbackPort();
  ASSERT_GT(port, 0);
  HttpResponse r = send(get("http://127.0.0.1:" + std::to_string(port) + "/"));
  EXPECT_EQ(r.error, HttpError::connectFailed) << os::httpErrorName(r.error) << ": " << r.message;
}

TEST_F(HttpClientTest, ServesSeveralTasksAtOnce) {
  auto client = os::makeHttpClient();
  std::vector<std::thread> tasks;
  std::atomic<int> good{0};
  for (int i = 0; i < 8; ++i)
    tasks.emplace_back([&] {
      HttpResponse r = client->send(get(server.url("/ok")));
      if (r.ok() && r.body == "hello") good++;
    });
  for (auto& t : tasks) t.join();
  EXPECT_EQ(good, 8);
  EXPECT_EQ(server.hits("/ok"), 8);
}

}  // namespace httptest
