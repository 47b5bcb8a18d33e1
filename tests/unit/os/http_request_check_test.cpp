// Addresses and requests the HTTP clients of both platforms accept or refuse before
// sending anything.
#include <gtest/gtest.h>

#include "os/http_request_check.h"
#include "unit/os/http_error_print.h"

namespace {

using os::HttpError;
using os::parseHttpUrl;

TEST(HttpUrlParts, SplitsAcceptedAddresses) {
  struct Case {
    const char* url;
    bool https;
    const char* host;
    int port;
    const char* target;
  } cases[] = {
      {"http://127.0.0.1:11434/api/tags", false, "127.0.0.1", 11434, "/api/tags"},
      {"https://example.com", true, "example.com", 443, "/"},
      {"HTTP://Example.com/a?b=c#frag", false, "Example.com", 80, "/a?b=c"},
      {"https://localhost:8443?x=1", true, "localhost", 8443, "/?x=1"},
      {"http://[::1]:8080/v", false, "[::1]", 8080, "/v"},
      {"http://[::1]/", false, "[::1]", 80, "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto u = parseHttpUrl(c.url);
    ASSERT_TRUE(u.has_value());
    EXPECT_EQ(u->https, c.https);
    EXPECT_EQ(u->host, c.host);
    EXPECT_EQ(u->port, c.port);
    EXPECT_EQ(u->target, c.target);
  }
}

TEST(HttpUrlParts, RefusesEverythingElse) {
  for (const char* url : {
           "",
           "ftp://example.com/",
           "file:///etc/passwd",
           "example.com/path",
           "http://",
           "http:///path",
           "http://user:secret@example.com/",  // credentials would travel in clear
           "http://example.com:0/",
           "http://example.com:65536/",
           "http://example.com:/",
           "http://example.com:80a/",
           "http://exa mple.com/",
           "http://example.com/a b",
           "http://example.com/\r\nX: y",
           "http://[::1/",
           "http://[]/",
           "http://[::1]x/",
           "http://bad\\host/",
       }) {
    EXPECT_FALSE(parseHttpUrl(url).has_value()) << url;
  }
}

TEST(HttpRequestProblem, FindsWhatWouldChangeTheRequestsFraming) {
  struct Case {
    const char* what;
    std::string method, url, headerName, headerValue;
    HttpError error;  // none: the request may go
  } cases[] = {
      {"plain", "POST", "http://127.0.0.1/api", "Content-Type", "application/json",
       HttpError::none},
      {"bad address", "GET", "gopher://x/", "A", "b", HttpError::badUrl},
      {"empty method", "", "http://x/", "A", "b", HttpError::badRequest},
      {"method with a space", "GET /x HTTP/1.1\r\n", "http://x/", "A", "b",
       HttpError::badRequest},
      {"header name with a colon", "GET", "http://x/", "A:B", "c", HttpError::badRequest},
      {"empty header name", "GET", "http://x/", "", "c", HttpError::badRequest},
      {"line feed in a value", "GET", "http://x/", "A", "b\nHost: y", HttpError::badRequest},
      {"carriage return in a value", "GET", "http://x/", "A", "b\rc", HttpError::badRequest},
      {"zero in a value", "GET", "http://x/", "A", std::string("b\0c", 3),
       HttpError::badRequest},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    os::HttpRequest req;
    req.method = c.method;
    req.url = c.url;
    req.headers = {{c.headerName, c.headerValue}};
    auto problem = os::requestProblem(req);
    if (c.error == HttpError::none) {
      EXPECT_FALSE(problem.has_value());
    } else {
      ASSERT_TRUE(problem.has_value());
      EXPECT_EQ(problem->error, c.error) << os::httpErrorName(problem->error);
      EXPECT_FALSE(problem->ok());
      EXPECT_FALSE(problem->message.empty());
    }
  }
}

TEST(HttpResponseHeader, FindsTheFirstValueInAnyCase) {
  os::HttpResponse r;
  r.headers = {{"content-type", "text/plain"}, {"set-cookie", "a=1"}, {"set-cookie", "b=2"}};
  EXPECT_EQ(r.header("Content-Type"), "text/plain");
  EXPECT_EQ(r.header("SET-COOKIE"), "a=1");
  EXPECT_EQ(r.header("content"), "");
  EXPECT_EQ(r.header("content-type-x"), "");
}

}  // namespace
