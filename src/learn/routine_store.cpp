/*
 * Creates, changes and copies the routine store inside the application settings.
 */
#include "learn/routines.h"

#include "settings/settings_store.h"

namespace learn {

namespace {

// Makes every optional map present, so callers of routineUpdate can dereference any of them
// without a check.
void createMaps(RoutineStore& r) {
  if (!r.BoostDays) r.BoostDays.emplace();
  if (!r.BoostNames) r.BoostNames.emplace();
  if (!r.ModelDays) r.ModelDays.emplace();
  if (!r.Cleans) r.Cleans.emplace();
  if (!r.Decisions) r.Decisions.emplace();
  if (!r.NetPeak) r.NetPeak.emplace();
  if (!r.NetNames) r.NetNames.emplace();
  if (!r.NetAlerted) r.NetAlerted.emplace();
  if (!r.Done) r.Done.emplace();
}

}  // namespace

bool routineUpdate(const util::Clock& clock, const std::function<void(RoutineStore&)>& change) {
  const int64_t now = util::unixSeconds(clock.now());
  return app::withSettings([&](app::Settings& s) {
    if (!s.Routines) {
      s.Routines.emplace();
      // Started is set only when the store is first created; later updates keep it.
      s.Routines->Started = now;
    }
    createMaps(*s.Routines);
    // A null change still creates the store and its maps, which routineTick uses to begin
    // learning.
    if (change) change(*s.Routines);
  });
}

RoutineStore routineCopy(const util::Clock& clock) {
  std::optional<RoutineStore> copy =
      app::settingsStore().read([](const app::Settings& s) { return s.Routines; });
  if (copy) return *copy;
  RoutineStore empty;
  empty.Started = util::unixSeconds(clock.now());
  return empty;
}

}  // namespace learn
