#include "api/save_for_boosted_app.h"

#include "api/server.h"
#include "api/setting_actions.h"
#include "app/app.h"
#include "boost/power_record.h"
#include "learn/app_prefs.h"
#include "util/strings.h"

namespace api {

std::optional<ActionReply> saveForBoostedApp(Server& server, const std::string& name,
                                             const util::json& value) {
  app::App* a = server.app;
  if (a == nullptr) return std::nullopt;
  std::string key, boosted;
  {
    std::lock_guard lock(a->mu);
    if (!a->boostActive || a->boostKey.empty() || !learn::isPerAppKey(name)) return std::nullopt;
    key = a->boostKey;
    boosted = a->boostName;
  }

  // The save and the system calls wait on the disk and on D-Bus: done without the App lock.
  const bool on = value.is_boolean() && value.get<bool>();
  const double number = value.is_number() ? value.get<double>() : 0.0;
  const bool saved = learn::setAppPref(a->clock, key, boosted, [&](app::AppPrefs& p) {
    if (name == "powerMode") p.PowerMode = on;
    else if (name == "keepAwake") p.KeepAwake = on;
    else if (name == "pauseHelpers") p.PauseHelpers = on;
    else if (name == "autoOff") p.AutoOff = on;
    else if (name == "heatLimit") p.HeatLimit = number;
  });

  // What can change the running boost does so now; the rest is read at the next tick. A
  // boost that ended meanwhile is left as its end put things.
  std::optional<os::PowerChange> restored;
  {
    std::lock_guard boosterLock(a->booster.mu);
    const bool running = a->booster.active;
    if (running && name == "keepAwake") {
      a->booster.keepAwake(on);
    } else if (running && name == "powerMode") {
      // The undo record is saved before the switch, and cleared again if it fails.
      if (on) a->booster.setPowerMode(boosting::recordPowerChange, boosting::forgetPowerChange);
      else restored = a->booster.restorePowerMode();
    } else if (running && name == "pauseHelpers" && !on) {
      a->booster.restoreAll(a->booster.helpers);
    }
  }
  boosting::forgetPowerChange(restored);

  const char* app = boosted.c_str();
  {
    std::lock_guard lock(a->mu);
    a->log("brain", util::format("Learned your setting for %s – it's used every time %s is boosted",
                                 app, app));
    a->publish();
  }
  // The change holds for the running program either way; unsaved, it stays pending.
  if (!saved) return failed(kNotSavedText);
  return succeeded(util::format("Saved for %s – used every time it's boosted", app));
}

}  // namespace api
