// Windows: the HTTP client over WinHTTP, used synchronously. The overall deadline is
// applied twice: every blocking step gets the time that is left as its time-out, and
// the body is read piece by piece with the deadline checked between pieces, so a peer
// that trickles its answer is dropped too.
#include "os/http_client.h"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>

#include "os/http_body_sink.h"
#include "os/http_request_check.h"
#include "os/windows/text.h"

namespace os::win {

namespace {

constexpr DWORD kMaxRedirects = 5;

struct InternetCloser {
  void operator()(HINTERNET h) const { WinHttpCloseHandle(h); }
};
using Internet = std::unique_ptr<void, InternetCloser>;

class Deadline {
 public:
  explicit Deadline(std::chrono::milliseconds length)
      : end_(std::chrono::steady_clock::now() + length) {}
  bool passed() const { return std::chrono::steady_clock::now() >= end_; }
  // What is left, as a WinHTTP time-out: at least 1 ms, since 0 would mean "wait forever".
  int leftMs() const {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end_ - std::chrono::steady_clock::now());
    return int(std::clamp<long long>(left.count(), 1, 0x7fffffff));
  }

 private:
  std::chrono::steady_clock::time_point end_;
};

HttpError errorOf(DWORD code) {
  switch (code) {
    case ERROR_WINHTTP_TIMEOUT:
    case WSAETIMEDOUT:  // a read's own time-out, as some WinHTTP versions report it
      return HttpError::timeout;
    case ERROR_WINHTTP_CANNOT_CONNECT:
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
    case ERROR_WINHTTP_CONNECTION_ERROR:
      return HttpError::connectFailed;
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
    case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
    case ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED:
      return HttpError::tls;
    case ERROR_WINHTTP_REDIRECT_FAILED:
      return HttpError::redirectRefused;
    case ERROR_WINHTTP_INVALID_URL:
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
      return HttpError::badUrl;
    default:
      return HttpError::transport;
  }
}

HttpResponse failure(HttpResponse& response, DWORD code, const Deadline& deadline,
                     const char* step) {
  // A step cut short by its time-out may report it in other words (a reset connection).
  response.error = deadline.passed() ? HttpError::timeout : errorOf(code);
  response.message = std::string(step) + " failed (WinHTTP error " + std::to_string(code) + ")";
  response.body.clear();
  return std::move(response);
}

// Gives every blocking step of the request the time that is left.
void limitSteps(HINTERNET request, const Deadline& deadline) {
  int ms = deadline.leftMs();
  WinHttpSetTimeouts(request, ms, ms, ms, ms);
  // Waiting for the whole header block, not just for each piece of it.
  DWORD whole = DWORD(ms);
  WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &whole, sizeof whole);
}

bool setDword(HINTERNET h, DWORD option, DWORD value) {
  return WinHttpSetOption(h, option, &value, sizeof value) != FALSE;
}

// Redirects only when asked; never from https to http. The request must not go out
// when WinHTTP would follow a redirect the caller didn't want.
bool setRedirects(HINTERNET request, bool follow) {
  if (follow) {
    setDword(request, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, kMaxRedirects);
    return setDword(request, WINHTTP_OPTION_REDIRECT_POLICY,
                    WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP);
  }
  bool never = setDword(request, WINHTTP_OPTION_REDIRECT_POLICY,
                        WINHTTP_OPTION_REDIRECT_POLICY_NEVER);
  bool disabled = setDword(request, WINHTTP_OPTION_DISABLE_FEATURE, WINHTTP_DISABLE_REDIRECTS);
  return never || disabled;
}

std::wstring headerBlock(const HttpRequest& req) {
  std::string block;
  for (const auto& [name, value] : req.headers) block += name + ": " + value + "\r\n";
  return u16(block);
}

// The raw header block: the status line, then "Name: value" lines.
std::vector<std::pair<std::string, std::string>> responseHeaders(HINTERNET request) {
  std::vector<std::pair<std::string, std::string>> out;
  DWORD size = 0;
  WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                      WINHTTP_NO_OUTPUT_BUFFER, &size, WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return out;
  std::wstring raw(size / sizeof(wchar_t) + 1, L'\0');
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                           raw.data(), &size, WINHTTP_NO_HEADER_INDEX))
    return out;
  raw.resize(size / sizeof(wchar_t));
  std::string text = narrow(raw);
  size_t start = text.find("\r\n");  // past the status line
  while (start != std::string::npos && start + 2 < text.size()) {
    start += 2;
    size_t end = text.find("\r\n", start);
    std::string line = text.substr(start, end == std::string::npos ? end : end - start);
    size_t colon = line.find(':');
    if (colon != std::string::npos && colon > 0) {
      std::string name = line.substr(0, colon);
      std::transform(name.begin(), name.end(), name.begin(),
                     [](unsigned char c) { return char(std::tolower(c)); });
      size_t v = line.find_first_not_of(" \t", colon + 1);
      std::string value = v == std::string::npos ? "" : line.substr(v);
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
      out.emplace_back(std::move(name), std::move(value));
    }
    start = end;
  }
  return out;
}

class WinHttpClient final : public HttpClient {
 public:
  HttpResponse send(const HttpRequest& req) override;
};

HttpResponse WinHttpClient::send(const HttpRequest& req) {
  if (auto problem = requestProblem(req)) return *problem;
  // Trusting a private authority would mean checking the chain ourselves; the system's
  // store is the only trust this client uses.
  if (!req.caFile.empty())
    return httpFailure(HttpError::tls, "A private certificate authority isn't supported here");
  const HttpUrl url = *parseHttpUrl(req.url);
  const Deadline deadline(req.deadline);
  HttpResponse response;

  // No proxy, whatever the system or the environment says: requests go where they say.
  Internet session(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                               WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return failure(response, GetLastError(), deadline, "Opening a session");
  std::string host = url.host;
  if (host.size() > 2 && host.front() == '[') host = host.substr(1, host.size() - 2);
  Internet connection(WinHttpConnect(session.get(), u16(host).c_str(), INTERNET_PORT(url.port), 0));
  if (!connection) return failure(response, GetLastError(), deadline, "Connecting");
  // The address was checked; it goes out as written.
  DWORD flags = WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY |
                (url.https ? WINHTTP_FLAG_SECURE : 0);
  Internet request(WinHttpOpenRequest(connection.get(), u16(req.method).c_str(),
                                      u16(url.target).c_str(), nullptr, WINHTTP_NO_REFERER,
                                      WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
  if (!request) return failure(response, GetLastError(), deadline, "Opening the request");
  HINTERNET h = request.get();

  if (!setRedirects(h, req.followRedirects))
    return failure(response, GetLastError(), deadline, "Setting the redirect policy");
  // Never hand the user's Windows credentials to a server, and keep no cookies.
  setDword(h, WINHTTP_OPTION_AUTOLOGON_POLICY, WINHTTP_AUTOLOGON_SECURITY_LEVEL_HIGH);
  setDword(h, WINHTTP_OPTION_DISABLE_FEATURE, WINHTTP_DISABLE_COOKIES);

  limitSteps(h, deadline);
  std::wstring headers = headerBlock(req);
  if (!WinHttpSendRequest(h, headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                          DWORD(-1), const_cast<char*>(req.body.data()), DWORD(req.body.size()),
                          DWORD(req.body.size()), 0))
    return failure(response, GetLastError(), deadline, "Sending");
  limitSteps(h, deadline);
  if (!WinHttpReceiveResponse(h, nullptr))
    return failure(response, GetLastError(), deadline, "Receiving the answer");
  if (deadline.passed()) return failure(response, ERROR_WINHTTP_TIMEOUT, deadline, "Receiving");

  DWORD status = 0, size = sizeof status;
  if (!WinHttpQueryHeaders(h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
    return failure(response, GetLastError(), deadline, "Reading the status");
  response.status = int(status);
  response.headers = responseHeaders(h);

  // Still a redirect after WinHTTP's turn: one we didn't follow, or one too many.
  if (status >= 300 && status < 400 && !response.header("location").empty()) {
    response.error = HttpError::redirectRefused;
    response.message = "Redirected to " + response.header("location");
    return response;
  }
  const bool success = status >= 200 && status <= 299;
  if (!req.saveTo.empty() && !success) return response;  // an error page is not the file

  const std::string length = response.header("content-length");
  if (!length.empty() && length.find_first_not_of("0123456789") == std::string::npos &&
      (length.size() > 19 || std::stoull(length) > req.maxBytes)) {
    response.error = HttpError::tooLarge;
    response.message = "The answer announces " + length + " bytes";
    return response;
  }

  HttpBodySink sink(response.body, success ? req.saveTo : std::string(), req.maxBytes);
  std::string buffer;
  for (;;) {
    if (deadline.passed()) return failure(response, ERROR_WINHTTP_TIMEOUT, deadline, "Reading");
    limitSteps(h, deadline);
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(h, &available))
      return failure(response, GetLastError(), deadline, "Reading");
    if (available == 0) break;
    buffer.resize(std::min<DWORD>(available, 1 << 16));
    DWORD got = 0;
    if (!WinHttpReadData(h, buffer.data(), DWORD(buffer.size()), &got))
      return failure(response, GetLastError(), deadline, "Reading");
    if (got == 0) break;
    HttpBodySink::Put put = sink.put(buffer.data(), got);
    if (put != HttpBodySink::Put::ok) {
      response.error = put == HttpBodySink::Put::tooLarge ? HttpError::tooLarge : HttpError::file;
      response.message = put == HttpBodySink::Put::tooLarge
                             ? "The answer is over " + std::to_string(req.maxBytes) + " bytes"
                             : "Couldn't write " + req.saveTo;
      response.body.clear();
      return response;
    }
  }
  if (!sink.commit()) {
    response.error = HttpError::file;
    response.message = "Couldn't write " + req.saveTo;
  }
  return response;
}

}  // namespace

}  // namespace os::win

namespace os {

std::unique_ptr<HttpClient> makeHttpClient() { return std::make_unique<win::WinHttpClient>(); }

}  // namespace os
