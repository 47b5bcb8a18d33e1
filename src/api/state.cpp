#include "api/state.h"

#include "api/server.h"
#include "os/basics.h"
#include "os/platform.h"

namespace api {

util::json platformTerms() {
  const os::Terms& t = os::terms();
  return {
      {"name", os::platformName()},
      {"system", t.system},
      {"recycleBin", t.recycleBin},
      {"fileExplorer", t.fileExplorer},
      {"firewall", t.firewall},
  };
}

util::json state(Server& server, std::string_view tab) {
  util::json doc = util::json::object();
  doc["version"] = kVersion;
  // Asked of the system at every request: the program may have been restarted elevated.
  doc["isAdmin"] = server.platform.system != nullptr && server.platform.system->isAdmin();
  doc["platform"] = platformTerms();
  // Notes of a newly installed version; nothing to show until updates exist.
  doc["whatsNew"] = nullptr;
  // The tab's own section ("boost", "vram", "disk", "network") joins as each is built.
  (void)tab;
  return doc;
}

}  // namespace api
