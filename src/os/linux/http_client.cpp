// Linux: the HTTP client. Plain http:// goes over a socket of our own; https:// over
// libcurl, loaded on the first such request.
#include "os/http_client.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <mutex>

#include "os/http_body_sink.h"
#include "os/http_request_check.h"
#include "os/linux/curl_library.h"
#include "os/linux/http_plain.h"

namespace os::lnx {

namespace {

constexpr long kMaxRedirects = 5;

struct Transfer {
  HttpResponse* response;
  HttpBodySink* sink;
  HttpBodySink::Put problem = HttpBodySink::Put::ok;
};

std::string trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && std::isspace((unsigned char)s.back())) s.remove_suffix(1);
  return std::string(s);
}

// Each response (one per redirect followed) starts with its status line; only the last
// response's headers are kept.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) {
    t->response->headers.clear();
  } else if (size_t colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
    std::string name(line.substr(0, colon));
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    t->response->headers.emplace_back(std::move(name), trimmed(line.substr(colon + 1)));
  }
  return size * count;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  t->problem = t->sink->put(data, size * count);
  // A short count makes curl stop the transfer with a write error.
  return t->problem == HttpBodySink::Put::ok ? size * count : 0;
}

HttpError errorOf(CURLcode code, const Transfer& t) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return HttpError::timeout;
    case CURLE_WRITE_ERROR:
      if (t.problem == HttpBodySink::Put::tooLarge) return HttpError::tooLarge;
      if (t.problem == HttpBodySink::Put::writeFailed) return HttpError::file;
      return HttpError::transport;
    case CURLE_FILESIZE_EXCEEDED:
      return HttpError::tooLarge;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
      return HttpError::connectFailed;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_CRL_BADFILE:
      return HttpError::tls;
    // The address was checked before sending, so an unsupported scheme or a bad
    // address can only come from a Location header.
    case CURLE_TOO_MANY_REDIRECTS:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return HttpError::redirectRefused;
    default:
      return HttpError::transport;
  }
}

void setMethodAndBody(const CurlLibrary& curl, CURL* h, const HttpRequest& req) {
  if (req.method == "HEAD") {
    curl.easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else if (req.method == "GET" && req.body.empty()) {
    curl.easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else {
    curl.easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(req.body.size()));
    curl.easy_setopt(h, CURLOPT_POSTFIELDS, req.body.data());
    if (req.method != "POST") curl.easy_setopt(h, CURLOPT_CUSTOMREQUEST, req.method.c_str());
  }
}

HttpResponse sendWithCurl(const CurlLibrary& curl, const HttpRequest& req) {
  const bool https = parseHttpUrl(req.url)->https;

  std::unique_ptr<CURL, decltype(curl.easy_cleanup)> handle(curl.easy_init(), curl.easy_cleanup);
  if (!handle) return httpFailure(HttpError::transport, "Out of memory");
  CURL* h = handle.get();

  HttpResponse response;
  HttpBodySink sink(response.body, req.saveTo, req.maxBytes);
  Transfer transfer{&response, &sink};
  char errorText[CURL_ERROR_SIZE] = {};

  curl_slist* headerList = nullptr;
  for (const auto& [name, value] : req.headers)
    headerList = curl.slist_append(headerList, (name + ": " + value).c_str());
  // A body is sent at once rather than after a "100 Continue" that may never come.
  headerList = curl.slist_append(headerList, "Expect:");
  std::unique_ptr<curl_slist, decltype(curl.slist_free_all)> headers(headerList,
                                                                     curl.slist_free_all);

  curl.easy_setopt(h, CURLOPT_URL, req.url.c_str());
  curl.easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl.easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect never leaves TLS once a request started with it.
  curl.easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http,https");
  curl.easy_setopt(h, CURLOPT_FOLLOWLOCATION, req.followRedirects ? 1L : 0L);
  curl.easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
  // The environment's http_proxy and friends are ignored: requests go where they say.
  curl.easy_setopt(h, CURLOPT_PROXY, "");
  curl.easy_setopt(h, CURLOPT_NOPROXY, "*");
  curl.easy_setopt(h, CURLOPT_TIMEOUT_MS, long(std::max<long long>(1, req.deadline.count())));
  // Refuses an announced length over the cap before any of the body arrives.
  if (req.maxBytes > 0 && req.maxBytes < std::uint64_t(INT64_MAX))
    curl.easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(req.maxBytes));
  curl.easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl.easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!req.caFile.empty()) {
    curl.easy_setopt(h, CURLOPT_CAINFO, req.caFile.c_str());
    curl.easy_setopt(h, CURLOPT_CAPATH, nullptr);
  }
  curl.easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  setMethodAndBody(curl, h, req);
  curl.easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
  curl.easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl.easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
  curl.easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl.easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);

  CURLcode code = curl.easy_perform(h);
  long status = 0;
  curl.easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  response.status = int(status);

  if (code != CURLE_OK) {
    response.error = errorOf(code, transfer);
    response.message = errorText[0] ? errorText : curl.easy_strerror(code);
    sink.discard();
    return response;
  }
  char* location = nullptr;
  curl.easy_getinfo(h, CURLINFO_REDIRECT_URL, &location);
  if (status >= 300 && status < 400 && location) {
    response.error = HttpError::redirectRefused;
    response.message = "Redirected to " + std::string(location);
    sink.discard();
    return response;
  }
  // Only a successful answer becomes the file; an error page is not the download.
  if (sink.toFile() && (status < 200 || status > 299)) {
    sink.discard();
  } else if (!sink.commit()) {
    response.error = HttpError::file;
    response.message = "Couldn't write " + req.saveTo;
  }
  return response;
}

class LinuxHttpClient final : public HttpClient {
 public:
  HttpResponse send(const HttpRequest& req) override {
    if (auto problem = requestProblem(req)) return *problem;
    if (!parseHttpUrl(req.url)->https) return sendPlainHttp(req);
    std::string why;
    const CurlLibrary* curl = systemCurl(why);
    if (!curl) return httpFailure(HttpError::transport, "HTTPS is not available: " + why);
    return sendWithCurl(*curl, req);
  }
};

}  // namespace

}  // namespace os::lnx

namespace os {

std::unique_ptr<HttpClient> makeHttpClient() { return std::make_unique<lnx::LinuxHttpClient>(); }

}  // namespace os
