// HTTP/1.1 framing without a socket: the bytes of a request, where a redirect points, and
// the response reader against well-formed and hostile answers, fed whole and in pieces.
#include "os/http_wire.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using os::HttpWireReader;
using Step = HttpWireReader::Step;
using Problem = HttpWireReader::Problem;

struct ReadResult {
  Step step = Step::needMore;
  Problem problem = Problem::none;
  int status = 0;
  std::string body;
  std::string xTest;
  std::string message;
  int heads = 0;  // how many times the reader stopped at the end of a head
  bool bodyBeforeHead = false;
};

// Feeds `wire` in pieces of `piece` bytes (0: all at once), then tells of the close
// when `close` is set.
ReadResult readResponse(const std::string& wire, std::size_t piece, bool close, bool head = false,
                        std::uint64_t cap = 1 << 20) {
  HttpWireReader reader(head, cap);
  ReadResult r;
  const auto onBody = [&](std::string_view b) {
    if (r.heads == 0) r.bodyBeforeHead = true;
    r.body.append(b);
    return true;
  };
  const std::size_t step = piece == 0 ? std::max<std::size_t>(wire.size(), 1) : piece;
  for (std::size_t at = 0; at < wire.size(); at += step) {
    std::string_view input = std::string_view(wire).substr(at, step);
    do {
      r.step = reader.feed(input, onBody);
      if (r.step == Step::head) r.heads++;
    } while (r.step == Step::head || (r.step == Step::needMore && !input.empty()));
    if (r.step == Step::done || r.step == Step::failed) break;
  }
  if (close && r.step == Step::needMore) r.step = reader.finish();
  r.problem = reader.problem();
  r.status = reader.status();
  r.xTest = reader.header("x-test");
  r.message = reader.message();
  return r;
}

struct ResponseCase {
  const char* what;
  std::string wire;
  bool close;  // the peer closes after sending it
  Step step;
  Problem problem;
  int status;
  std::string body;
};

void expectRead(const ResponseCase& c, bool head = false, std::uint64_t cap = 1 << 20) {
  for (std::size_t piece : {0, 1, 7}) {
    SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
    ReadResult r = readResponse(c.wire, piece, c.close, head, cap);
    EXPECT_EQ(r.step, c.step) << r.message;
    EXPECT_EQ(r.problem, c.problem) << r.message;
    if (c.step == Step::failed) {
      EXPECT_FALSE(r.message.empty());
      continue;
    }
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body, c.body);
    EXPECT_EQ(r.heads, 1);
    EXPECT_FALSE(r.bodyBeforeHead);
  }
}

TEST(HttpWireReader, ReadsEachWayABodyIsFramed) {
  const ResponseCase cases[] = {
      {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nX-Test: yes\r\n\r\nhello", false,
       Step::done, Problem::none, 200, "hello"},
      {"bytes after the length are not the body",
       "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhello", false, Step::done, Problem::none, 200,
       "he"},
      {"zero length", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", false, Step::done,
       Problem::none, 200, ""},
      {"chunked with extension and trailer",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
       "5\r\nhello\r\n6;name=value\r\n world\r\n0\r\nX-Trailer: t\r\n\r\n",
       false, Step::done, Problem::none, 200, "hello world"},
      {"chunk sizes in either case",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n"
       "A\r\n0123456789\r\nb\r\nabcdefghijk\r\n0\r\n\r\n",
       false, Step::done, Problem::none, 200, "0123456789abcdefghijk"},
      {"chunked outranks a length",
       "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nTransfer-Encoding: chunked\r\n\r\n"
       "3\r\nabc\r\n0\r\n\r\n",
       false, Step::done, Problem::none, 200, "abc"},
      {"until the close", "HTTP/1.0 200 OK\r\n\r\nuntil close", true, Step::done, Problem::none,
       200, "until close"},
      {"bare line feeds", "HTTP/1.1 201 Created\nContent-Length: 3\nX-Test: yes\n\nabc", false,
       Step::done, Problem::none, 201, "abc"},
      {"interim answers skipped",
       "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\nX-A: 1\r\n\r\n"
       "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
       false, Step::done, Problem::none, 200, "ok"},
      {"no content", "HTTP/1.1 204 No Content\r\nContent-Length: 10\r\n\r\n", false, Step::done,
       Problem::none, 204, ""},
      {"not modified", "HTTP/1.1 304 Not Modified\r\n\r\n", false, Step::done, Problem::none, 304,
       ""},
      {"status without reason", "HTTP/1.1 404\r\nContent-Length: 1\r\n\r\nx", false, Step::done,
       Problem::none, 404, "x"},
      {"agreeing repeated lengths", "HTTP/1.1 200 OK\r\nContent-Length: 2, 2\r\n\r\nok", false,
       Step::done, Problem::none, 200, "ok"},
  };
  for (const ResponseCase& c : cases) expectRead(c);
}

TEST(HttpWireReader, KeepsHeadersInOrderWithLowerCaseNames) {
  HttpWireReader reader(false, 100);
  std::string_view wire =
      "HTTP/1.1 200 OK\r\nX-Test:  yes \r\nSet-Thing: a\r\nX-Folded: one\r\n  two\r\n"
      "set-thing: b\r\nContent-Length: 0\r\n\r\n";
  ASSERT_EQ(reader.feed(wire, [](std::string_view) { return true; }), Step::head);
  const std::vector<std::pair<std::string, std::string>> expected = {{"x-test", "yes"},
                                                                     {"set-thing", "a"},
                                                                     {"x-folded", "one two"},
                                                                     {"set-thing", "b"},
                                                                     {"content-length", "0"}};
  EXPECT_EQ(reader.headers(), expected);
  EXPECT_EQ(reader.header("set-thing"), "a");
  EXPECT_EQ(reader.header("missing"), "");
}

TEST(HttpWireReader, AnswerToHeadHasNoBodyWhateverItAnnounces) {
  expectRead({"head", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nX-Test: yes\r\n\r\n", false,
              Step::done, Problem::none, 200, ""},
             /*head=*/true);
  expectRead({"head, chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", false,
              Step::done, Problem::none, 200, ""},
             /*head=*/true);
}

TEST(HttpWireReader, RefusesHostileAnswers) {
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  const std::string chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
  std::string manyHeaders = ok;
  for (int i = 0; i <= int(HttpWireReader::kMaxHeaders); ++i)
    manyHeaders += "X-" + std::to_string(i) + ": v\r\n";
  const ResponseCase cases[] = {
      {"huge header", ok + "X-Big: " + std::string(70 * 1024, 'a') + "\r\n\r\n", false,
       Step::failed, Problem::malformed, 0, ""},
      {"endless status line", "HTTP/1.1 200 " + std::string(70 * 1024, 'a'), false, Step::failed,
       Problem::malformed, 0, ""},
      {"many interim answers, each within the budget",
       [] {
         std::string s;
         while (s.size() < 70 * 1024)
           s += "HTTP/1.1 100 Continue\r\nX-Pad: " + std::string(1000, 'p') + "\r\n\r\n";
         return s;
       }() +
           "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n",
       false, Step::done, Problem::none, 200, ""},
      {"too many headers", manyHeaders + "\r\n", false, Step::failed, Problem::malformed, 0, ""},
      {"huge trailer", chunked + "0\r\nX-T: " + std::string(70 * 1024, 't') + "\r\n\r\n", false,
       Step::failed, Problem::malformed, 0, ""},
      {"not http", "SSH-2.0-OpenSSH_9.2\r\n", false, Step::failed, Problem::malformed, 0, ""},
      {"short status", "HTTP/1.1 20 OK\r\n\r\n", false, Step::failed, Problem::malformed, 0, ""},
      {"status run on", "HTTP/1.1 2000 OK\r\n\r\n", false, Step::failed, Problem::malformed, 0, ""},
      {"header without colon", ok + "Broken header\r\n\r\n", false, Step::failed,
       Problem::malformed, 0, ""},
      {"space before colon", ok + "X-Test : yes\r\n\r\n", false, Step::failed, Problem::malformed,
       0, ""},
      {"continuation first", ok + " folded\r\n\r\n", false, Step::failed, Problem::malformed, 0,
       ""},
      {"bad chunk size", chunked + "zz\r\nhello\r\n0\r\n\r\n", false, Step::failed,
       Problem::malformed, 0, ""},
      {"empty chunk size", chunked + "\r\nhello\r\n0\r\n\r\n", false, Step::failed,
       Problem::malformed, 0, ""},
      {"negative chunk size", chunked + "-5\r\nhello\r\n", false, Step::failed, Problem::malformed,
       0, ""},
      {"chunk size overflow", chunked + "1000000000000000005\r\nhello\r\n", false, Step::failed,
       Problem::malformed, 0, ""},
      {"endless chunk size line", chunked + std::string(4096, '1'), false, Step::failed,
       Problem::malformed, 0, ""},
      {"chunk longer than its size", chunked + "3\r\nhello\r\n0\r\n\r\n", false, Step::failed,
       Problem::malformed, 0, ""},
      {"negative length", ok + "Content-Length: -1\r\n\r\n", false, Step::failed,
       Problem::malformed, 0, ""},
      {"length overflow", ok + "Content-Length: 18446744073709551617\r\n\r\n", false, Step::failed,
       Problem::malformed, 0, ""},
      {"length not a number", ok + "Content-Length: 5x\r\n\r\nhello", false, Step::failed,
       Problem::malformed, 0, ""},
      {"conflicting lengths", ok + "Content-Length: 5\r\nContent-Length: 6\r\n\r\nhello!", false,
       Step::failed, Problem::malformed, 0, ""},
      {"length over the cap", ok + "Content-Length: 2000000\r\n\r\nabc", false, Step::failed,
       Problem::tooLarge, 0, ""},
      {"short body", ok + "Content-Length: 10\r\n\r\nhello", true, Step::failed, Problem::truncated,
       0, ""},
      {"chunked cut off", chunked + "5\r\nhel", true, Step::failed, Problem::truncated, 0, ""},
      {"chunked without its last chunk", chunked + "5\r\nhello\r\n", true, Step::failed,
       Problem::truncated, 0, ""},
      {"head cut off", ok + "Content-Le", true, Step::failed, Problem::truncated, 0, ""},
      {"empty reply", "", true, Step::failed, Problem::truncated, 0, ""},
  };
  for (const ResponseCase& c : cases) expectRead(c);
}

TEST(HttpWireReader, OverCapLengthIsRefusedBeforeAnyBodyIsTaken) {
  ReadResult r =
      readResponse("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nhello!", 0, false, false, 5);
  EXPECT_EQ(r.problem, Problem::tooLarge);
  EXPECT_EQ(r.body, "");
  r = readResponse("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", 0, false, false, 5);
  EXPECT_EQ(r.step, Step::done);
  EXPECT_EQ(r.body, "hello");
}

TEST(HttpWireReader, StopsWhenTheBodyIsRefused) {
  HttpWireReader reader(false, 100);
  std::string_view wire = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n";
  int pieces = 0;
  const auto refuse = [&](std::string_view) { return ++pieces < 1; };
  EXPECT_EQ(reader.feed(wire, refuse), Step::head);
  EXPECT_EQ(reader.feed(wire, refuse), Step::failed);
  EXPECT_EQ(reader.problem(), Problem::refused);
  EXPECT_EQ(pieces, 1);
  std::string_view more = "2\r\ncd\r\n";
  EXPECT_EQ(reader.feed(more, refuse), Step::failed);
  EXPECT_EQ(pieces, 1);
}

TEST(HttpRequestBytes, FramesTheRequestItself) {
  struct Case {
    const char* what;
    const char* url;
    const char* method;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string expected;
  } cases[] = {
      {"plain get",
       "http://127.0.0.1:11434/api/tags?x=1",
       "GET",
       {},
       "",
       "GET /api/tags?x=1 HTTP/1.1\r\nHost: 127.0.0.1:11434\r\nAccept: */*\r\n"
       "Connection: close\r\n\r\n"},
      {"default port",
       "http://localhost/",
       "GET",
       {},
       "",
       "GET / HTTP/1.1\r\nHost: localhost\r\nAccept: */*\r\nConnection: close\r\n\r\n"},
      {"ipv6",
       "http://[::1]:8080/v",
       "DELETE",
       {},
       "",
       "DELETE /v HTTP/1.1\r\nHost: [::1]:8080\r\nAccept: */*\r\nConnection: close\r\n\r\n"},
      {"post with body",
       "http://127.0.0.1:1/api/generate",
       "POST",
       {{"Content-Type", "application/json"}},
       R"({"a":1})",
       "POST /api/generate HTTP/1.1\r\nHost: 127.0.0.1:1\r\nAccept: */*\r\n"
       "Content-Type: application/json\r\nContent-Length: 7\r\nConnection: close\r\n\r\n"
       R"({"a":1})"},
      {"empty post still says so",
       "http://h:2/",
       "POST",
       {},
       "",
       "POST / HTTP/1.1\r\nHost: h:2\r\nAccept: */*\r\nContent-Length: 0\r\n"
       "Connection: close\r\n\r\n"},
      {"caller's framing headers give way",
       "http://h:2/",
       "PUT",
       {{"content-length", "99"},
        {"Connection", "keep-alive"},
        {"Transfer-Encoding", "chunked"},
        {"Expect", "100-continue"},
        {"Host", "named"},
        {"Accept", "application/json"}},
       "x",
       "PUT / HTTP/1.1\r\nHost: named\r\nAccept: application/json\r\nContent-Length: 1\r\n"
       "Connection: close\r\n\r\nx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    os::HttpRequest req;
    req.url = c.url;
    req.method = c.method;
    req.headers = c.headers;
    req.body = c.body;
    auto url = os::parseHttpUrl(req.url);
    ASSERT_TRUE(url);
    EXPECT_EQ(os::httpRequestBytes(req, *url), c.expected);
  }
}

TEST(HttpRedirectTarget, ResolvesLocationAgainstTheAddressItCameFrom) {
  const auto from = os::parseHttpUrl("http://127.0.0.1:8080/dir/page?q=1");
  ASSERT_TRUE(from);
  struct Case {
    const char* location;
    std::optional<std::string> target;
  } cases[] = {
      {"/ok", "http://127.0.0.1:8080/ok"},
      {"  /ok#frag ", "http://127.0.0.1:8080/ok"},
      {"other?x=2", "http://127.0.0.1:8080/dir/other?x=2"},
      {"?p=3", "http://127.0.0.1:8080/dir/page?p=3"},
      {"//localhost:9/a", "http://localhost:9/a"},
      {"http://localhost/b", "http://localhost/b"},
      {"HTTPS://example.com/c", "HTTPS://example.com/c"},
      {"ftp://example.com/d", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"http://user:pw@host/", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    EXPECT_EQ(os::httpRedirectTarget(*from, c.location), c.target);
  }
  const auto https = os::parseHttpUrl("https://example.com/x/y");
  EXPECT_EQ(os::httpRedirectTarget(*https, "z"), "https://example.com/x/z");
  EXPECT_EQ(os::httpRedirectTarget(*https, "//cdn.example.com/f"), "https://cdn.example.com/f");
}

}  // namespace
