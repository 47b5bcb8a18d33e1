#include "api/save_for_boosted_app.h"

#include "api/server.h"
#include "app/app.h"
#include "boost/power_record.h"
#include "learn/app_prefs.h"
#include "util/strings.h"

namespace api {

std::optional<ActionReply> saveForBoostedApp(Server& server, const std::string& name,
                                             const util::json& value) {
  app::App* a = server.app;
  if (a == nullptr) return std::nullopt;
  std::lock_guard lock(a->mu);
  if (!a->boostActive || a->boostKey.empty() || !learn::isPerAppKey(name)) return std::nullopt;

  const bool on = value.is_boolean() && value.get<bool>();
  const double number = value.is_number() ? value.get<double>() : 0.0;
  learn::setAppPref(a->clock, a->boostKey, a->boostName, [&](app::AppPrefs& p) {
    if (name == "powerMode") p.PowerMode = on;
    else if (name == "keepAwake") p.KeepAwake = on;
    else if (name == "pauseHelpers") p.PauseHelpers = on;
    else if (name == "autoOff") p.AutoOff = on;
    else if (name == "heatLimit") p.HeatLimit = number;
  });

  // What can change the running boost does so now; the rest is read at the next tick.
  std::optional<os::PowerChange> made, restored;
  {
    std::lock_guard boosterLock(a->booster.mu);
    if (name == "keepAwake") {
      a->booster.keepAwake(on);
    } else if (name == "powerMode") {
      if (on) made = a->booster.setPowerMode();
      else restored = a->booster.restorePowerMode();
    } else if (name == "pauseHelpers" && !on) {
      a->booster.restoreAll(a->booster.helpers, a->aliveTest());
    }
  }
  boosting::recordPowerChange(made);
  boosting::forgetPowerChange(restored);

  const char* app = a->boostName.c_str();
  a->log("brain", util::format("Learned your setting for %s – it's used every time %s is boosted",
                               app, app));
  return succeeded(util::format("Saved for %s – used every time it's boosted", app));
}

}  // namespace api
