// Checks of a request's address, method and headers, shared by both clients.
#include "os/http_request_check.h"

#include <algorithm>
#include <cctype>

namespace os {

namespace {

// Space counts too, while bytes of 0x80 and above pass, so UTF-8 text in a path is not rejected
// here.
bool isControlOrSpace(unsigned char c) { return c <= 0x20 || c == 0x7f; }

// The characters of an HTTP token: methods and header names.
bool isToken(std::string_view s) {
  if (s.empty()) return false;
  static constexpr std::string_view kMarks = "!#$%&'*+-.^_`|~";
  return std::all_of(s.begin(), s.end(), [](unsigned char c) {
    // isalnum gets unsigned char values; the marks are the other token characters, so ':', spaces
    // and line breaks are never part of a method or header name.
    return std::isalnum(c) || kMarks.find(char(c)) != std::string_view::npos;
  });
}

// Only s is lowered, so prefix must already be lower case.
bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower((unsigned char)s[i]) != prefix[i]) return false;
  return true;
}

std::optional<int> parsePort(std::string_view digits) {
  // At most five digits keep the sum within int; leading zeros pass, so "08080" gives 8080, while
  // "0" and "70000" are refused by the range check.
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  int port = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    port = port * 10 + (c - '0');
  }
  if (port < 1 || port > 65535) return std::nullopt;
  return port;
}

bool isHostChar(unsigned char c) { return std::isalnum(c) || c == '-' || c == '.' || c == '_'; }

}  // namespace

std::optional<HttpUrl> parseHttpUrl(std::string_view url) {
  if (std::any_of(url.begin(), url.end(), [](unsigned char c) { return isControlOrSpace(c); }))
    return std::nullopt;
  HttpUrl out;
  if (startsWithNoCase(url, "https://")) {
    out.https = true;
    url.remove_prefix(8);
  } else if (startsWithNoCase(url, "http://")) {
    url.remove_prefix(7);
  } else {
    return std::nullopt;
  }
  size_t end = url.find_first_of("/?#");
  std::string_view authority = url.substr(0, end);
  std::string_view rest = end == std::string_view::npos ? std::string_view() : url.substr(end);
  // Credentials in an address would travel in clear and end up in logs.
  if (authority.find('@') != std::string_view::npos) return std::nullopt;

  std::string_view host = authority, port;
  if (!authority.empty() && authority.front() == '[') {
    size_t close = authority.find(']');
    // close == 1 is the empty "[]".
    if (close == std::string_view::npos || close == 1) return std::nullopt;
    std::string_view inside = authority.substr(1, close - 1);
    if (!std::all_of(inside.begin(), inside.end(),
                     [](unsigned char c) { return std::isxdigit(c) || c == ':' || c == '.'; }))
      return std::nullopt;
    // The host keeps its brackets.
    host = authority.substr(0, close + 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port = after.substr(1);
      if (port.empty()) return std::nullopt;
    }
  } else {
    // The first colon splits host from port, so an unbracketed "a:b:c" leaves port "b:c", which
    // parsePort refuses.
    size_t colon = authority.find(':');
    if (colon != std::string_view::npos) {
      host = authority.substr(0, colon);
      port = authority.substr(colon + 1);
      if (port.empty()) return std::nullopt;
    }
    if (host.empty() || !std::all_of(host.begin(), host.end(), isHostChar)) return std::nullopt;
  }
  out.host = std::string(host);
  if (port.empty()) {
    out.port = out.https ? 443 : 80;
  } else if (auto p = parsePort(port)) {
    out.port = *p;
  } else {
    return std::nullopt;
  }
  rest = rest.substr(0, rest.find('#'));
  // A target that is empty or starts with '?' gets a leading '/': "?q" becomes "/?q", and nothing
  // becomes "/".
  out.target = rest.empty() || rest.front() != '/' ? "/" + std::string(rest) : std::string(rest);
  return out;
}

HttpResponse httpFailure(HttpError error, std::string message) {
  HttpResponse r;
  r.error = error;
  r.message = std::move(message);
  return r;
}

std::optional<HttpResponse> requestProblem(const HttpRequest& request) {
  // Every failure found comes back as a response, so callers can return it without sending
  // anything; the checks run in order and stop at the first problem.
  if (!parseHttpUrl(request.url))
    return httpFailure(HttpError::badUrl, "Not an http or https address");
  if (!isToken(request.method)) return httpFailure(HttpError::badRequest, "Bad method");
  for (const auto& [name, value] : request.headers) {
    if (!isToken(name)) return httpFailure(HttpError::badRequest, "Bad header name");
    // The string_view is built with an explicit length of three so the NUL is searched for as
    // well; a plain literal would end at it.
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
      return httpFailure(HttpError::badRequest, "Line break in header " + name);
  }
  return std::nullopt;
}

}  // namespace os
