// The Windows HTTP client (WinHTTP) against peers on 127.0.0.1 that the tests start
// themselves: the loopback HTTP server shared with the Linux tests, a trap standing in
// for a proxy, and openssl's TLS server.
#include <windows.h>
#include <winhttp.h>

#include "os/http_request_check.h"
#include "tls_test_peers.h"
#include "unit/os/http_client_cases.h"

namespace httptest {
namespace {

// Stands where a proxy is said to be: accepts and hangs up, and counts who came.
struct ProxyTrap : LoopbackListener {
  ProxyTrap() : LoopbackListener([](Socket, const LoopbackListener&) {}) {}
};

// A GET through WinHTTP with the system's default proxy settings, as a program that
// honours them makes it; true when an answer came.
bool defaultProxyGet(const std::string& url) {
  HINTERNET session = WinHttpOpen(L"control", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                  WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  if (!session) return false;
  auto parts = os::parseHttpUrl(url);
  HINTERNET connection = WinHttpConnect(session, os::win::u16(parts->host).c_str(),
                                        INTERNET_PORT(parts->port), 0);
  HINTERNET request = connection ? WinHttpOpenRequest(connection, L"GET",
                                                      os::win::u16(parts->target).c_str(),
                                                      nullptr, WINHTTP_NO_REFERER,
                                                      WINHTTP_DEFAULT_ACCEPT_TYPES, 0)
                                 : nullptr;
  WinHttpSetTimeouts(request, 20000, 20000, 20000, 20000);
  bool answered = request &&
                  WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, nullptr, 0, 0,
                                     0) &&
                  WinHttpReceiveResponse(request, nullptr);
  for (HINTERNET h : {request, connection, session})
    if (h) WinHttpCloseHandle(h);
  return answered;
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const wchar_t* name, const std::string& value) : name_(name) {
    wchar_t old[4096];
    DWORD n = GetEnvironmentVariableW(name, old, 4096);
    if (n > 0 && n < 4096) old_ = std::wstring(old, n);
    had_ = n > 0;
    SetEnvironmentVariableW(name, os::win::u16(value).c_str());
  }
  ~ScopedEnv() { SetEnvironmentVariableW(name_, had_ ? old_.c_str() : nullptr); }

 private:
  const wchar_t* name_;
  std::wstring old_;
  bool had_ = false;
};

TEST_F(HttpClientTest, TakesNoProxyFromTheEnvironment) {
  ProxyTrap trap;
  ASSERT_GT(trap.port(), 0);
  ScopedEnv env(L"http_proxy", "http://127.0.0.1:" + std::to_string(trap.port()));

  // First: here a client that takes the default proxy does go to the trap.
  EXPECT_FALSE(defaultProxyGet(server.url("/ok")));
  ASSERT_TRUE(wintest::waitFor([&] { return trap.accepted() == 1; }))
      << "this WinHTTP takes no proxy from the environment";
  EXPECT_EQ(server.hits("/ok"), 0);

  HttpResponse r = send(get(server.url("/ok")));
  EXPECT_TRUE(r.ok()) << os::httpErrorName(r.error) << ": " << r.message;
  EXPECT_EQ(server.hits("/ok"), 1);
  EXPECT_EQ(trap.accepted(), 1);
}

// Trust comes from the system's store only; a private authority file is refused
// rather than silently ignored.
TEST_F(HttpClientTest, RefusesAPrivateAuthorityFile) {
  HttpRequest req = get(server.url("/ok"));
  req.caFile = "C:\\ca.pem";
  HttpResponse r = send(req);
  EXPECT_EQ(r.error, HttpError::tls) << os::httpErrorName(r.error);
  EXPECT_EQ(server.hits("/ok"), 0);
}

// A GET that accepts any certificate, as only a test may: it shows that the TLS server
// works and that trust alone is what the client below refuses. Its body, or empty.
std::string getIgnoringCertificate(const std::string& url) {
  auto parts = os::parseHttpUrl(url);
  HINTERNET session = WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                  WINHTTP_NO_PROXY_BYPASS, 0);
  HINTERNET connection = session ? WinHttpConnect(session, os::win::u16(parts->host).c_str(),
                                                  INTERNET_PORT(parts->port), 0)
                                 : nullptr;
  HINTERNET request = connection ? WinHttpOpenRequest(connection, L"GET",
                                                      os::win::u16(parts->target).c_str(),
                                                      nullptr, WINHTTP_NO_REFERER,
                                                      WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                      WINHTTP_FLAG_SECURE)
                                 : nullptr;
  DWORD ignore = SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_CN_INVALID |
                 SECURITY_FLAG_IGNORE_CERT_DATE_INVALID | SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE;
  std::string body;
  if (request &&
      WinHttpSetOption(request, WINHTTP_OPTION_SECURITY_FLAGS, &ignore, sizeof ignore) &&
      WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, nullptr, 0, 0, 0) &&
      WinHttpReceiveResponse(request, nullptr)) {
    // s_server leaves the connection open after its page: read what has come, up to
    // the page's end, never waiting for more than is there.
    DWORD available = 0, got = 0;
    while (body.find("</HTML>") == std::string::npos &&
           WinHttpQueryDataAvailable(request, &available) && available > 0) {
      std::string piece(available, '\0');
      if (!WinHttpReadData(request, piece.data(), available, &got) || got == 0) break;
      body.append(piece, 0, got);
    }
  }
  for (HINTERNET h : {request, connection, session})
    if (h) WinHttpCloseHandle(h);
  return body;
}

// Trust comes from the system's store, where no test can put an authority under Wine
// (WinHTTP there doesn't take one added to a Root store), so only refusal is tested:
// a certificate for localhost from an authority the system doesn't know. WinHTTP
// under Wine wants a name, so the address is https://localhost:PORT.
TEST(HttpClientTls, RefusesACertificateFromAnUnknownAuthority) {
  wintest::SharedTmpFolder dir;
  ASSERT_TRUE(dir.created());
  // The openssl command comes with the machine's setup; without it this is a failure.
  ASSERT_TRUE(wintest::makeCa(dir, "test-ca") &&
              wintest::makeLeaf(dir, "test-ca", "localhost", "DNS:localhost,IP:127.0.0.1"))
      << "couldn't make test certificates with Z:\\usr\\bin\\openssl";
  wintest::TlsServer tls(dir, "localhost");
  ASSERT_TRUE(tls.ready()) << "openssl s_server didn't start";
  const std::string url = "https://localhost:" + std::to_string(tls.port()) + "/status";

  EXPECT_NE(getIgnoringCertificate(url).find("s_server"), std::string::npos);

  HttpResponse r = send(get(url));
  EXPECT_EQ(r.error, HttpError::tls) << os::httpErrorName(r.error) << ": " << r.message;
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.body, "");
}

}  // namespace
}  // namespace httptest
