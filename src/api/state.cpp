#include "api/state.h"

#include <memory>
#include <mutex>
#include <utility>

#include "api/server.h"
#include "settings/settings_store.h"
#include "app/app.h"
#include "os/basics.h"
#include "os/platform.h"
#include "learn/routines.h"
#include "shell/install.h"
#include "shell/start_with_system.h"
#include "shell/theme.h"
#include "shell/updater.h"
#include "util/strings.h"

namespace api {

namespace {

bool isOtherSection(std::string_view s) { return s == "disk" || s == "vram" || s == "network"; }

}  // namespace

// The start-up entry, read from the registry (on Linux a file) once per published state
// rather than on every request: a change made outside the program shows with the next
// tick.
bool startWithSystemOn(Server& server) {
  os::StartEntry* entry = server.platform.startEntry.get();
  if (server.app == nullptr) return shell::startWithSystemOn(entry);
  const std::shared_ptr<const app::StateSnapshot> published = server.app->snapshot();
  static std::mutex mu;
  static std::weak_ptr<const app::StateSnapshot> readFor;
  static const os::StartEntry* readFrom = nullptr;
  static bool on = false;
  std::lock_guard lock(mu);
  if (readFor.lock() != published || readFrom != entry) {
    on = shell::startWithSystemOn(entry);
    readFor = published;
    readFrom = entry;
  }
  return on;
}

namespace {

// A program without an update source still shows the automatic-updates switch.
util::json updateSection(Server& server) {
  if (server.updater) return server.updater->updateInfo();
  const bool autoOn =
      !app::settingsStore().read([](const app::Settings& s) { return s.AutoUpdateOff; });
  return {{"auto", autoOn}, {"status", ""}, {"working", false}};
}

}  // namespace

util::json platformTerms() {
  const os::Terms& t = os::terms();
  return {
      {"name", os::platformName()},
      {"system", t.system},
      {"recycleBin", t.recycleBin},
      {"fileExplorer", t.fileExplorer},
      {"firewall", t.firewall},
      {"startMenu", t.startMenu},
      {"helpers", t.helpers},
  };
}

std::string tabSectionOf(std::string_view tab) {
  return isOtherSection(tab) ? std::string(tab) : std::string("boost");
}

std::string routineSectionOf(std::string_view tab) {
  std::string lower = util::lower(tab);
  return isOtherSection(lower) ? lower : std::string("boost");
}

namespace {

const util::StateSection* sectionOf(Server& server, std::string_view tab) {
  if (server.subsystems == nullptr) return nullptr;
  const util::StateSection* section = server.subsystems->sectionForTab(tab);
  return section != nullptr ? section : server.subsystems->sectionForTab(tabSectionOf(tab));
}

}  // namespace

std::string stateKey(Server& server, std::string_view tab) {
  const util::StateSection* section = sectionOf(server, tab);
  if (section != nullptr && section->everyRequest) return {};
  return (section != nullptr ? section->name : std::string()) + "|" + routineSectionOf(tab);
}

util::json state(Server& server, std::string_view tab) {
  // Two switches of the settings, read without copying its tables.
  const auto [matchWallpaper, widgetOn] = app::settingsStore().read(
      [](const app::Settings& s) { return std::pair{s.MatchWallpaper, s.WidgetOn}; });
  util::json doc = util::json::object();
  doc["version"] = kVersion;
  doc["theme"] = shell::toJson(shell::currentTheme(server.platform.appearance.get(), matchWallpaper));
  doc["matchWallpaper"] = matchWallpaper;
  doc["widgetOn"] = widgetOn;
  // Read again with every tick: the user may change the entry outside the program.
  doc["startWithWindows"] = startWithSystemOn(server);
  // Asked of the system at every request: the program may have been restarted elevated.
  doc["isAdmin"] = server.platform.system != nullptr && server.platform.system->isAdmin();
  if (server.installer != nullptr) doc["install"] = server.installer->installInfo();
  doc["update"] = updateSection(server);
  // Notes of a newly installed version, until the user has seen them.
  doc["whatsNew"] = server.updater ? server.updater->whatsNewInfo() : util::json(nullptr);
  // The routines of the tab's section, on every tab.
  doc["routines"] = learn::routinesFor(server.app ? server.app->clock : util::systemClock(),
                                       routineSectionOf(tab));
  doc["platform"] = platformTerms();

  // The subsystem that registered the tab fills its section; the "vram", "disk" and
  // "network" tabs get none until theirs arrive, every other tab the Boost tab's.
  const util::StateSection* section = sectionOf(server, tab);
  if (section != nullptr && section->build) doc[section->name] = section->build();
  return doc;
}

}  // namespace api
