#include "api/request_check.h"

namespace api {

namespace {

bool equalsHostPort(std::string_view host, std::string_view name, std::string_view port) {
  return host.size() == name.size() + 1 + port.size() && host.substr(0, name.size()) == name &&
         host[name.size()] == ':' && host.substr(name.size() + 1) == port;
}

}  // namespace

bool checkHost(std::string_view host, int port) {
  const std::string p = std::to_string(port);
  return equalsHostPort(host, "127.0.0.1", p) || equalsHostPort(host, "localhost", p);
}

bool tokenMatches(std::string_view presented, std::string_view token) {
  if (token.empty()) return false;
  // Every byte of the token is visited and every difference folded in before deciding,
  // so the time taken tells nothing about how much of a guess was right.
  volatile unsigned char diff = presented.size() == token.size() ? 0 : 1;
  for (size_t i = 0; i < token.size(); ++i) {
    unsigned char a = i < presented.size() ? static_cast<unsigned char>(presented[i]) : 0;
    diff = diff | (a ^ static_cast<unsigned char>(token[i]));
  }
  return diff == 0;
}

std::string presentedToken(std::string_view xTokenHeader, const Query& query) {
  if (!xTokenHeader.empty()) return std::string(xTokenHeader);
  return queryParam(query, "t");
}

}  // namespace api
