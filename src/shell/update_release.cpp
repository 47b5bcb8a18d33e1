// The released program's update source: fixed here, with nothing at run time that can
// change it. The key is made by scripts/release-key and compiled in by the build.
#include "shell/update_config.h"

namespace shell {

UpdaterConfig updaterConfig() {
  UpdaterConfig c;
  c.server = "https://updates.quorvane.example";
  c.site = "https://quorvane.example/";
  c.publicKeyHex = QUORVANE_RELEASE_KEY;
  return c;
}

}  // namespace shell
