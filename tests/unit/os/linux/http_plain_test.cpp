// The plain http:// client against a peer on 127.0.0.1 that answers each path with
// bytes the test chose: framings, broken answers and redirects the shared test server
// does not play.
#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "os/http_client.h"
#include "os/linux/curl_library.h"
#include "unit/os/http_error_print.h"
#include "unit/os/loopback_http_server.h"
#include "unit/os/scratch_folder.h"

namespace httptest {
namespace {

using namespace std::chrono_literals;
using os::HttpError;
using os::HttpRequest;
using os::HttpResponse;

// Reads each request's head and body, keeps it by path, answers with the bytes scripted
// for the path (or none) and hangs up.
class CannedPeer {
 public:
  using Answers = std::map<std::string, std::string>;
  // listener_ is declared last, so the answers, the mutex and the request map exist before it
  // starts taking connections that call serve.
  explicit CannedPeer(Answers answers)
      : answers_(std::move(answers)),
        listener_([this](Socket s, const LoopbackListener& l) { serve(s, l); }) {}

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(listener_.port()) + path;
  }
  int port() const { return listener_.port(); }
  int accepted() const { return listener_.accepted(); }
  // Returns the whole raw request, head and body, last received for the path, or an empty string
  // if none came.
  std::string request(const std::string& path) const {
    std::lock_guard lock(mu_);
    auto it = requests_.find(path);
    return it == requests_.end() ? std::string() : it->second;
  }

 private:
  // Gives up without recording anything if the peer stays silent past the wait or closes the
  // connection before the head or body is complete.
  void serve(Socket s, const LoopbackListener& l) {
    std::string in;
    char buf[4096];
    size_t headEnd;
    while ((headEnd = in.find("\r\n\r\n")) == std::string::npos) {
      if (!l.readable(s, 20000)) return;
      ssize_t n = ::recv(s, buf, sizeof buf, 0);
      if (n <= 0) return;
      in.append(buf, size_t(n));
    }
    // Only an exact-case "Content-Length: " inside the head counts, and 18 is the length of
    // "\r\nContent-Length: ". stoul stops at the "\r", so "Content-Length: 5\r\n" gives 5. Without
    // the header the body is taken as empty.
    size_t length = 0;
    if (size_t at = in.find("\r\nContent-Length: "); at != std::string::npos && at < headEnd)
      length = std::stoul(in.substr(at + 18));
    // Waits for the head, its four-byte blank line and the promised body bytes.
    while (in.size() < headEnd + 4 + length) {
      if (!l.readable(s, 20000)) return;
      ssize_t n = ::recv(s, buf, sizeof buf, 0);
      if (n <= 0) return;
      in.append(buf, size_t(n));
    }
    // The path is the second word of the request line: "POST /post HTTP/1.1" gives "/post".
    const size_t sp1 = in.find(' '), sp2 = in.find(' ', sp1 + 1);
    const std::string path = in.substr(sp1 + 1, sp2 - sp1 - 1);
    {
      // The lock is needed because the test thread may read requests_ through request() while
      // serve writes it.
      std::lock_guard lock(mu_);
      requests_[path] = in;
    }
    auto it = answers_.find(path);
    // An unscripted path gets only a hang-up, which is the "/nothing" case.
    if (it != answers_.end()) sendAll(s, it->second);
  }

  const std::map<std::string, std::string> answers_;
  mutable std::mutex mu_;
  std::map<std::string, std::string> requests_;
  LoopbackListener listener_;
};

HttpRequest get(const std::string& url) {
  HttpRequest r;
  r.url = url;
  r.deadline = 20s;
  return r;
}

HttpResponse send(const HttpRequest& r) { return os::makeHttpClient()->send(r); }

// The chunk sizes are hex, 5 and 7, so the body is "hello" + ", world". The zero-size chunk ends
// it.
const std::string kChunked =
    "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nX-Test: yes\r\n\r\n"
    "5\r\nhello\r\n7\r\n, world\r\n0\r\n\r\n";

TEST(PlainHttpClient, ReadsWhatThePeerSends) {
  CannedPeer peer({
      {"/chunked", kChunked},
      {"/close", "HTTP/1.0 200 OK\r\n\r\nto the end"},
      {"/short", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly this"},
      {"/cut-chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel"},
      {"/garbage", "SSH-2.0-OpenSSH_9.2\r\n\r\n"},
      {"/bad-chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n"},
      {"/huge-header", "HTTP/1.1 200 OK\r\nX-Big: " + std::string(100000, 'b') + "\r\n\r\n"},
      {"/big-chunks",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
       "400\r\n" +
           std::string(1024, 'x') + "\r\n400\r\n" + std::string(1024, 'y') + "\r\n0\r\n\r\n"},
  });
  // cap becomes maxBytes. "/big-chunks" carries two 0x400 chunks, 2048 body bytes, so a cap of
  // 2048 passes and 2047 fails. "/short" promises 100 bytes but sends 9; "/close" has no length
  // and is read until the peer hangs up.
  struct Case {
    const char* path;
    std::uint64_t cap;
    HttpError error;
    std::string body;
  } cases[] = {
      {"/chunked", 1024, HttpError::none, "hello, world"},
      {"/close", 1024, HttpError::none, "to the end"},
      {"/short", 1024, HttpError::transport, ""},
      {"/cut-chunk", 1024, HttpError::transport, ""},
      {"/garbage", 1024, HttpError::transport, ""},
      {"/bad-chunk", 1024, HttpError::transport, ""},
      {"/huge-header", 1024, HttpError::transport, ""},
      {"/nothing", 1024, HttpError::transport, ""},  // hangs up without a word
      {"/big-chunks", 2048, HttpError::none, std::string(1024, 'x') + std::string(1024, 'y')},
      {"/big-chunks", 2047, HttpError::tooLarge, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " cap " + std::to_string(c.cap));
    HttpRequest req = get(peer.url(c.path));
    req.maxBytes = c.cap;
    HttpResponse r = send(req);
    EXPECT_EQ(r.error, c.error) << os::httpErrorName(r.error) << ": " << r.message;
    EXPECT_EQ(r.body, c.body);
    // A message appears exactly when the request failed.
    EXPECT_EQ(r.ok(), r.message.empty()) << r.message;
    // Every case reached the peer, so each error comes from the answer and not from a failed
    // connection.
    EXPECT_FALSE(peer.request(c.path).empty());
  }
  HttpResponse r = send(get(peer.url("/chunked")));
  // The header name is matched regardless of case: "x-test" finds "X-Test".
  EXPECT_EQ(r.header("x-test"), "yes");
}

TEST(PlainHttpClient, NamesTheHostAndLengthOfWhatItSends) {
  CannedPeer peer(CannedPeer::Answers{{"/post", "HTTP/1.1 204 No Content\r\n\r\n"}});
  HttpRequest req = get(peer.url("/post"));
  req.method = "POST";
  req.body = "12345";
  ASSERT_TRUE(send(req).ok());
  const std::string sent = peer.request("/post");
  // rfind with position 0 returning 0 means the request starts with this line.
  EXPECT_EQ(sent.rfind("POST /post HTTP/1.1\r\n", 0), 0u) << sent;
  EXPECT_NE(sent.find("\r\nHost: 127.0.0.1:" + std::to_string(peer.port()) + "\r\n"),
            std::string::npos)
      << sent;
  EXPECT_NE(sent.find("\r\nContent-Length: 5\r\n"), std::string::npos) << sent;
  EXPECT_EQ(sent.substr(sent.size() - 5), "12345");
}

TEST(PlainHttpClient, ReachesAServerByName) {
  CannedPeer peer(CannedPeer::Answers{{"/ok", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}});
  HttpResponse r = send(get("http://localhost:" + std::to_string(peer.port()) + "/ok"));
  ASSERT_TRUE(r.ok()) << r.message;
  EXPECT_EQ(r.body, "ok");
}

TEST(PlainHttpClient, FollowsRedirectsOnlyWithinPlainHttp) {
  auto redirect = [](const std::string& status, const std::string& to) {
    return "HTTP/1.1 " + status + "\r\nLocation: " + to + "\r\nContent-Length: 4\r\n\r\nmove";
  };
  const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
  CannedPeer peer({
      {"/to-https", redirect("301 Moved Permanently", "https://127.0.0.1:1/ok")},
      {"/to-ftp", redirect("302 Found", "ftp://127.0.0.1/ok")},
      {"/see-other", redirect("303 See Other", "/after-303")},
      {"/temporary", redirect("307 Temporary Redirect", "after-307")},
      {"/after-303", ok},
      {"/after-307", ok},
  });
  // Redirects that leave plain http are refused before any body is kept. The peer then counts only
  // these two connections.
  for (const char* path : {"/to-https", "/to-ftp"}) {
    SCOPED_TRACE(path);
    HttpRequest req = get(peer.url(path));
    req.followRedirects = true;
    HttpResponse r = send(req);
    EXPECT_EQ(r.error, HttpError::redirectRefused) << os::httpErrorName(r.error);
    EXPECT_EQ(r.body, "");
  }
  EXPECT_EQ(peer.accepted(), 2);

  // A 303 turns the POST into a GET without a body, while a 307 keeps both. "after-307" has no
  // leading slash and resolves against "/temporary" to "/after-307".
  struct Case {
    const char* path;
    const char* then;
    const char* requestLine;
    bool bodyKept;
  } cases[] = {
      {"/see-other", "/after-303", "GET /after-303 HTTP/1.1\r\n", false},
      {"/temporary", "/after-307", "POST /after-307 HTTP/1.1\r\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    HttpRequest req = get(peer.url(c.path));
    req.method = "POST";
    req.body = "form";
    req.followRedirects = true;
    HttpResponse r = send(req);
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(r.body, "ok");
    const std::string sent = peer.request(c.then);
    EXPECT_EQ(sent.rfind(c.requestLine, 0), 0u) << sent;
    EXPECT_EQ(sent.size() > 4 && sent.substr(sent.size() - 4) == "form", c.bodyKept) << sent;
  }

  // Without followRedirects a redirect is an error that keeps the status and names the absolute
  // target resolved from "/after-303".
  HttpResponse refused = send(get(peer.url("/see-other")));
  EXPECT_EQ(refused.error, HttpError::redirectRefused);
  EXPECT_EQ(refused.status, 303);
  EXPECT_EQ(refused.message, "Redirected to " + peer.url("/after-303"));
}

// The announced length of 5000 exceeds a cap of 4999, so nothing is written. A cap equal to the
// length is allowed.
TEST(PlainHttpClient, AnnouncedOversizeDownloadLeavesNoFile) {
  CannedPeer peer(CannedPeer::Answers{
      {"/big", "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + std::string(5000, 'z')}});
  ostest::ScratchFolder dir;
  HttpRequest req = get(peer.url("/big"));
  req.maxBytes = 4999;
  req.saveTo = dir / "big.bin";
  HttpResponse r = send(req);
  EXPECT_EQ(r.error, HttpError::tooLarge) << os::httpErrorName(r.error);
  EXPECT_EQ(dir.files(), std::vector<std::string>{});
  req.maxBytes = 5000;
  ASSERT_TRUE(send(req).ok());
  EXPECT_EQ(ostest::readFile(req.saveTo), std::string(5000, 'z'));
}

TEST(CurlLibrary, LoadsOnlyALibraryWithEveryFunctionItNeeds) {
  std::string why;
  // The reason names the library that failed to load.
  EXPECT_EQ(os::lnx::loadCurlLibrary("libquorvane-no-such-library.so.4", why), nullptr);
  EXPECT_NE(why.find("libquorvane-no-such-library.so.4"), std::string::npos) << why;
  why.clear();
  // libc loads but lacks curl functions, so the reason names the first one missing here,
  // curl_global_init.
  EXPECT_EQ(os::lnx::loadCurlLibrary("libc.so.6", why), nullptr);
  EXPECT_NE(why.find("curl_global_init"), std::string::npos) << why;
  why.clear();
  const os::lnx::CurlLibrary* curl = os::lnx::systemCurl(why);
  ASSERT_NE(curl, nullptr) << why;
  EXPECT_NE(curl->easy_perform, nullptr);
  // A second call returns the same pointer, so the library is loaded once and kept.
  EXPECT_EQ(os::lnx::systemCurl(why), curl);  // loaded once
}

}  // namespace
}  // namespace httptest
