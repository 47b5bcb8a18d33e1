// The Linux HTTP client against peers on 127.0.0.1 that the tests start themselves:
// a small HTTP server, a trap standing in for a proxy, and openssl's TLS server.
// The Windows build tests its own client in tests/windows.
#include <curl/curl.h>
#include <stdlib.h>

#include <optional>

#include "unit/os/http_client_cases.h"
#include "unit/os/linux/linux_test_support.h"
#include "unit/os/linux/tls_test_peers.h"

namespace httptest {
namespace {

// Stands where the environment says a proxy is: accepts and hangs up, so any request
// sent through it fails, and counts who came.
struct ProxyTrap : LoopbackListener {
  ProxyTrap() : LoopbackListener([](Socket, const LoopbackListener&) {}) {}
};

// Sets environment variables for one test and puts the old values back.

// A plain libcurl request, as a program that honours the environment makes it.
CURLcode bareCurlGet(const std::string& url) {
  CURL* h = curl_easy_init();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 20000L);
  auto discard = +[](char*, size_t size, size_t count, void*) { return size * count; };
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, discard);
  CURLcode code = curl_easy_perform(h);
  curl_easy_cleanup(h);
  return code;
}

TEST_F(HttpClientTest, TakesNoProxyFromTheEnvironment) {
  ProxyTrap trap;
  ASSERT_GT(trap.port(), 0);
  const std::string proxy = "http://127.0.0.1:" + std::to_string(trap.port());
  linuxtest::EnvGuard env;
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
    env.set(name, proxy);
  env.set("no_proxy", "");
  env.set("NO_PROXY", "");

  // First: in this environment a client that honours it does go to the trap.
  EXPECT_NE(bareCurlGet(server.url("/ok")), CURLE_OK);
  ASSERT_TRUE(linuxtest::waitFor([&] { return trap.accepted() == 1; }));
  EXPECT_EQ(server.hits("/ok"), 0);

  HttpResponse r = send(get(server.url("/ok")));
  EXPECT_TRUE(r.ok()) << os::httpErrorName(r.error) << ": " << r.message;
  EXPECT_EQ(server.hits("/ok"), 1);
  EXPECT_EQ(trap.accepted(), 1);
}

// ---- TLS ----------------------------------------------------------------------

// A test authority with a certificate for localhost, another authority nobody
// trusts, and a certificate from the test authority that names some other host.
class HttpClientTlsTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new linuxtest::TempFolder;
    const std::string d = dir_->path();
    made_ = makeCa(d, "test-ca") && makeCa(d, "other-ca") &&
            makeLeaf(d, "test-ca", "localhost", "DNS:localhost,IP:127.0.0.1") &&
            makeLeaf(d, "test-ca", "elsewhere", "DNS:elsewhere.example");
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    // The openssl command comes with scripts/setup; without it this is a failure.
    ASSERT_TRUE(made_) << "couldn't make test certificates with the openssl command";
  }
  static std::string file(const std::string& name) { return dir_->path() + "/" + name; }

  static inline linuxtest::TempFolder* dir_ = nullptr;
  static inline bool made_ = false;
};

TEST_F(HttpClientTlsTest, VerifiesTheServersCertificate) {
  struct Case {
    const char* what;
    const char* leaf;
    const char* host;
    const char* caFile;  // empty: the system's store
    HttpError error;
  } cases[] = {
      {"trusted authority", "localhost", "localhost", "test-ca.pem", HttpError::none},
      {"trusted authority, address by number", "localhost", "127.0.0.1", "test-ca.pem",
       HttpError::none},
      {"authority unknown to the system", "localhost", "localhost", "", HttpError::tls},
      {"another authority", "localhost", "localhost", "other-ca.pem", HttpError::tls},
      {"certificate for another name", "elsewhere", "localhost", "test-ca.pem", HttpError::tls},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TlsServer tls(file(std::string(c.leaf) + ".pem"), file(std::string(c.leaf) + ".key"));
    ASSERT_GT(tls.port(), 0) << "openssl s_server didn't start";
    HttpRequest req =
        get("https://" + std::string(c.host) + ":" + std::to_string(tls.port()) + "/status");
    if (*c.caFile) req.caFile = file(c.caFile);
    HttpResponse r = send(req);
    EXPECT_EQ(r.error, c.error) << os::httpErrorName(r.error) << ": " << r.message;
    if (c.error == HttpError::none) {
      EXPECT_EQ(r.status, 200);
      // s_server's status page tells the session it served over TLS.
      EXPECT_NE(r.body.find("s_server"), std::string::npos) << r.body;
    } else {
      EXPECT_FALSE(r.message.empty());
    }
  }
}

TEST_F(HttpClientTlsTest, TakesNoProxyForTlsEither) {
  ProxyTrap trap;
  linuxtest::EnvGuard env;
  for (const char* name : {"https_proxy", "HTTPS_PROXY", "ALL_PROXY"})
    env.set(name, "http://127.0.0.1:" + std::to_string(trap.port()));
  TlsServer tls(file("localhost.pem"), file("localhost.key"));
  ASSERT_GT(tls.port(), 0);
  const std::string url = "https://localhost:" + std::to_string(tls.port()) + "/";

  EXPECT_NE(bareCurlGet(url), CURLE_OK);
  ASSERT_TRUE(linuxtest::waitFor([&] { return trap.accepted() == 1; }));

  HttpRequest req = get(url);
  req.caFile = file("test-ca.pem");
  HttpResponse r = send(req);
  EXPECT_TRUE(r.ok()) << os::httpErrorName(r.error) << ": " << r.message;
  EXPECT_EQ(trap.accepted(), 1);
}

}  // namespace
}  // namespace httptest
