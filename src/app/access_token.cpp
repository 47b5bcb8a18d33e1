/*
 * Builds the page's access token from secure random bytes and the loopback URL that carries it as
 * the t parameter.
 */
#include "app/access_token.h"

#include "os/basics.h"
#include "util/strings.h"

namespace app {

std::optional<std::string> makeAccessToken() {
  unsigned char bytes[16];
  if (!os::secureRandom(bytes, sizeof bytes)) return std::nullopt;
  return util::hexLower(bytes, sizeof bytes);
}

std::string makeAppURL(int port, const std::string& token) {
  return util::format("http://127.0.0.1:%d/?t=%s", port, token.c_str());
}

}  // namespace app
