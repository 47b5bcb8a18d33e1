/*
 * Records the habits routines are learned from: the first boost and first model load of each day
 * with their hour, each application's daily peak connection count, and each hand clean. The boost,
 * model and network recorders first check under the settings' read lock whether anything would
 * change, and take a saved update only then, so repeated calls within a day cost no write.
 */
#include "learn/routines.h"

#include "settings/settings_store.h"

namespace learn {

namespace {

bool hasDate(const std::optional<std::map<std::string, DateValues>>& days, const std::string& key,
             const std::string& date) {
  if (!days) return false;
  auto it = days->find(key);
  return it != days->end() && it->second.count(date) > 0;
}

// The first record of the day for key in the map field; later ones change nothing and
// write nothing.
void recordFirstOfDay(const util::Clock& clock, const std::string& key,
                      std::optional<std::map<std::string, DateValues>> RoutineStore::*field,
                      const std::function<void(RoutineStore&)>& alsoSet) {
  const util::LocalTime now = clock.localNow();
  const std::string today = util::dateText(now);
  const bool seen = app::settingsStore().read([&](const app::Settings& s) {
    return s.Routines && hasDate((*s.Routines).*field, key, today);
  });
  if (seen) return;
  routineUpdate(clock, [&](RoutineStore& r) {
    // routineUpdate creates every missing map before calling, so this dereference is valid.
    auto& days = *(r.*field);
    // Checked again inside the update: another call may have recorded today between the read above
    // and this write.
    if (hasDate(r.*field, key, today)) return;
    // The stored value is the local hour of this first record.
    days[key][today] = now.hour;
    // alsoSet runs only on this first record, so a boost's display name is saved once a day.
    if (alsoSet) alsoSet(r);
    pruneDays(days, clock);
  });
}

// Whether any count above 0 is higher than the application's peak so far today.
bool anyCountRose(const RoutineStore* r, const std::vector<NetCount>& apps,
                  const std::string& today) {
  for (const NetCount& a : apps) {
    if (a.count <= 0) continue;
    // With no peaks stored yet, any positive count is new.
    if (!r || !r->NetPeak) return true;
    auto key = r->NetPeak->find(a.key);
    if (key == r->NetPeak->end()) return true;
    auto day = key->second.find(today);
    if (day == key->second.end() || a.count > day->second) return true;
  }
  return false;
}

}  // namespace

void routineRecordBoost(const util::Clock& clock, const std::string& key, const std::string& name) {
  recordFirstOfDay(clock, key, &RoutineStore::BoostDays,
                   [&](RoutineStore& r) { (*r.BoostNames)[key] = name; });
}

void routineRecordModel(const util::Clock& clock, const std::string& model) {
  recordFirstOfDay(clock, model, &RoutineStore::ModelDays, nullptr);
}

void routineRecordNet(const util::Clock& clock, const std::vector<NetCount>& apps) {
  const std::string today = util::dateText(clock.localNow());
  const bool rose = app::settingsStore().read([&](const app::Settings& s) {
    return anyCountRose(s.Routines ? &*s.Routines : nullptr, apps, today);
  });
  if (!rose) return;
  routineUpdate(clock, [&](RoutineStore& r) {
    for (const NetCount& a : apps) {
      if (a.count <= 0) continue;
      // The day's first count is stored as is; later ones only raise it.
      auto [peak, made] = (*r.NetPeak)[a.key].try_emplace(today, a.count);
      if (!made && a.count > peak->second) peak->second = a.count;
      (*r.NetNames)[a.key] = a.name;
    }
    pruneDays(*r.NetPeak, clock);
  });
}

void routineRecordClean(const util::Clock& clock) {
  const int64_t now = util::unixSeconds(clock.now());
  // Every clean is appended; these times are not pruned here.
  routineUpdate(clock, [now](RoutineStore& r) { (*r.Cleans)["temp"].push_back(now); });
}

}  // namespace learn
