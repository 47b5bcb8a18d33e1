#include "api/setting_actions.h"

#include "api/save_for_boosted_app.h"
#include "api/server.h"
#include "app/app.h"
#include "os/basics.h"
#include "os/platform.h"
#include "settings/settings_store.h"
#include "shell/install.h"
#include "shell/start_with_system.h"

namespace api {

namespace {

constexpr const char* kHeatLimitRefusal = "Pick between 70° and 105°";

// The boolean settings by name, each with the field it selects.
bool* booleanField(app::Settings& s, const std::string& name) {
  if (name == "autopilot") return &s.Autopilot;
  if (name == "autoOff") return &s.AutoOff;
  if (name == "pauseHelpers") return &s.PauseHelpers;
  if (name == "keepAwake") return &s.KeepAwake;
  if (name == "powerMode") return &s.PowerMode;
  if (name == "gpuPreference") return &s.GPUPreference;
  if (name == "netAlerts") return &s.NetAlerts;
  if (name == "learnRestarts") return &s.LearnRestarts;
  if (name == "matchWallpaper") return &s.MatchWallpaper;
  return nullptr;
}

// A value that is not a boolean counts as off. A copy on a stick never starts with the
// system; a change that could not be made is not reported as made.
ActionReply setStartWithSystem(Server& server, const util::json& value) {
  const bool on = value.is_boolean() && value.get<bool>();
  const std::string system = os::terms().system;
  if (on && server.installer != nullptr && server.installer->runningFromStick())
    return failed("Start with " + system + " stays off while Quorvane+ runs from a USB stick. "
                  "Install it on this PC to use it.");
  const std::string exe = server.platform.system ? server.platform.system->exePath() : std::string();
  if (!shell::setStartWithWindows(server.platform.startEntry.get(), exe, on))
    return failed("Couldn't change Start with " + system + ".");
  return succeeded();
}

}  // namespace

ActionReply setSetting(Server& server, const std::string& name, const util::json& value) {
  if (name == "heatLimit") {
    if (!value.is_number()) return failed(kHeatLimitRefusal);
    double limit = value.get<double>();
    // NaN fails both comparisons and is refused with the rest.
    if (!(limit >= app::kHeatLimitMinC && limit <= app::kHeatLimitMaxC))
      return failed(kHeatLimitRefusal);
  }
  // While an application is boosted, its Boost settings are kept for it instead.
  if (auto reply = saveForBoostedApp(server, name, value)) return *reply;
  if (name == "heatLimit") {
    double limit = value.get<double>();
    if (!app::withSettings([&](app::Settings& s) { s.HeatLimitC = limit; }))
      return failed(kNotSavedText);
    return succeeded();
  }
  if (name == "startWithWindows") return setStartWithSystem(server, value);
  if (name == "autoUpdate") {
    // A value that is not a boolean counts as false: automatic updates turn off.
    bool on = value.is_boolean() && value.get<bool>();
    if (!app::withSettings([&](app::Settings& s) { s.AutoUpdateOff = !on; }))
      return failed(kNotSavedText);
    return succeeded();
  }
  if (!value.is_boolean()) return failed("Bad value");
  bool on = value.get<bool>();
  app::Settings probe;
  if (booleanField(probe, name) == nullptr) return succeeded();  // names nothing: no change
  const bool saved = app::withSettings([&](app::Settings& s) { *booleanField(s, name) = on; });
  if (name == "autopilot" && server.app != nullptr) {
    std::lock_guard lock(server.app->mu);
    if (on) server.app->log("wand", "Autopilot on");
    else server.app->log("pause", "Autopilot off");
    server.app->publish();
  }
  if (!saved) return failed(kNotSavedText);
  return succeeded();
}

util::Registration settingsRegistration(Server& server) {
  ActionTable table;
  table.emplace("setting.set", [](Server& server, const util::json& body) {
    const util::json* value = nullptr;
    if (body.is_object()) {
      auto it = body.find("value");
      if (it != body.end()) value = &*it;
    }
    static const util::json kNull;
    return setSetting(server, textParam(body, "key"), value ? *value : kNull);
  });
  return actionRegistration("settings", table, server);
}

}  // namespace api
