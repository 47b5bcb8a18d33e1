/*
 * Mirrors a power change into the settings: recordPowerChange saves the mode and plan to restore
 * when a change is made, forgetPowerChange clears them once the change is put back, and
 * restorePowerAfterCrash replays a leftover record at start-up.
 */
#include "boost/power_record.h"

#include "settings/settings_store.h"

namespace boosting {

namespace {

bool needsRecord(const os::PowerChange& c) {
  return !c.restoreMode.empty() || !c.restorePlan.empty();
}

}  // namespace

void recordPowerChange(const std::optional<os::PowerChange>& made) {
  if (!made || !needsRecord(*made)) return;
  app::withSettings([&](app::Settings& s) {
    s.PowerRestore = made->restoreMode;
    s.PlanRestore = made->restorePlan;
  });
}

void forgetPowerChange(const std::optional<os::PowerChange>& restored) {
  if (!restored || !needsRecord(*restored)) return;
  app::withSettings([](app::Settings& s) {
    s.PowerRestore.clear();
    s.PlanRestore.clear();
  });
}

void restorePowerAfterCrash(os::Power& power) {
  app::Settings s = app::getSettings();
  // With nothing recorded the power controls are not called, and the record is cleared only after
  // restoreAfterCrash has returned.
  if (s.PowerRestore.empty() && s.PlanRestore.empty()) return;
  power.restoreAfterCrash(s.PowerRestore, s.PlanRestore);
  app::withSettings([](app::Settings& st) {
    st.PowerRestore.clear();
    st.PlanRestore.clear();
  });
}

}  // namespace boosting
