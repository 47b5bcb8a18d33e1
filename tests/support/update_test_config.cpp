// The update tests' program: the same program with its update source, key and CA taken
// from the environment, so that tests can point it at a server and key of their own.
// Linked only into quorvane-updtest, which is never installed or shipped.
#include <cstdlib>
#include <string>

#include "shell/update_config.h"

namespace shell {

namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

void millis(const char* name, util::Millis& out) {
  const std::string v = env(name);
  if (!v.empty()) out = util::Millis(std::stoll(v));
}

}  // namespace

UpdaterConfig updaterConfig() {
  UpdaterConfig c;
  c.server = env("QUORVANE_TEST_UPDATE_SERVER");
  c.site = env("QUORVANE_TEST_UPDATE_SITE");
  c.publicKeyHex = env("QUORVANE_TEST_UPDATE_KEY");
  c.caFile = env("QUORVANE_TEST_UPDATE_CA");
  millis("QUORVANE_TEST_UPDATE_FIRST_DELAY_MS", c.firstDelay);
  millis("QUORVANE_TEST_UPDATE_FETCH_TIMEOUT_MS", c.fetchTimeout);
  millis("QUORVANE_TEST_UPDATE_DOWNLOAD_TIMEOUT_MS", c.downloadTimeout);
  return c;
}

}  // namespace shell
