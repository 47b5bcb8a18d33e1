#include "api/state.h"

#include <utility>

#include "api/boost_state.h"
#include "api/server.h"
#include "settings/settings_store.h"
#include "app/start_entry.h"
#include "os/basics.h"
#include "os/platform.h"
#include "util/strings.h"

namespace api {

namespace {

bool isOtherSection(std::string_view s) { return s == "disk" || s == "vram" || s == "network"; }

}  // namespace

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

std::string tabSectionOf(std::string_view tab) {
  return isOtherSection(tab) ? std::string(tab) : std::string("boost");
}

std::string routineSectionOf(std::string_view tab) {
  std::string lower = util::lower(tab);
  return isOtherSection(lower) ? lower : std::string("boost");
}

util::json state(Server& server, std::string_view tab) {
  // Two switches of the settings, read without copying its tables.
  const auto [matchWallpaper, widgetOn] = app::settingsStore().read(
      [](const app::Settings& s) { return std::pair{s.MatchWallpaper, s.WidgetOn}; });
  util::json doc = util::json::object();
  doc["version"] = kVersion;
  // "theme" joins with the wallpaper colours.
  doc["matchWallpaper"] = matchWallpaper;
  doc["widgetOn"] = widgetOn;
  // Read at every request: the user may change the entry outside the program.
  doc["startWithWindows"] = app::startWithSystemOn(server.platform.registry.get());
  // Asked of the system at every request: the program may have been restarted elevated.
  doc["isAdmin"] = server.platform.system != nullptr && server.platform.system->isAdmin();
  // "install" and "update" join with installation and updates.
  // Notes of a newly installed version; nothing to show until updates exist.
  doc["whatsNew"] = nullptr;
  // "routines" (those of routineSectionOf(tab)) joins with the routines.
  doc["platform"] = platformTerms();

  // A subsystem that registered the tab fills its section; the "vram", "disk" and
  // "network" tabs get none until theirs arrive, every other tab the Boost tab's.
  const util::StateSection* registered =
      server.subsystems ? server.subsystems->sectionForTab(tab) : nullptr;
  if (registered && registered->build) doc[registered->name] = registered->build();
  else if (tabSectionOf(tab) == "boost") doc["boost"] = boostState(server);
  return doc;
}

}  // namespace api
