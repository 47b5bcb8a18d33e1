#include "learn/routines.h"

#include "os/basics.h"
#include "settings/settings_store.h"
#include "util/strings.h"

namespace learn {

namespace {

const std::string kBoostPrefix = "boost:";
const std::string kModelPrefix = "vram:";
const std::string kWeeklyClean = "disk:weekly";
const std::string kUnusualNet = "network:unusual";

std::string nameOr(const std::optional<std::map<std::string, std::string>>& names,
                   const std::string& key) {
  if (names) {
    auto it = names->find(key);
    if (it != names->end() && !it->second.empty()) return it->second;
  }
  return key;
}

int validDates(const DateValues& days) {
  int n = 0;
  for (const auto& [date, value] : days)
    if (util::parseDate(date)) ++n;
  return n;
}

bool startsWith(const std::string& s, const std::string& prefix) {
  return s.size() > prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

util::json routinesJson(const RoutineStore& store, const util::Clock& clock,
                        const std::string& section) {
  util::json items = util::json::array();
  for (const FoundRoutine& f : found(store, clock)) {
    if (f.section != section) continue;
    std::optional<bool> answer;
    if (store.Decisions) {
      auto it = store.Decisions->find(f.id);
      if (it != store.Decisions->end()) answer = it->second;
    }
    if (answer == false) continue;
    items.push_back({{"id", f.id},
                     {"title", f.title},
                     {"detail", f.detail},
                     {"state", answer ? "on" : "suggested"}});
  }
  const int days = daysLearned(store, clock);
  return {{"items", std::move(items)}, {"ready", days >= 7}, {"day", std::min(days + 1, 7)}};
}

}  // namespace

std::vector<FoundRoutine> found(const RoutineStore& store, const util::Clock& clock) {
  std::vector<FoundRoutine> out;
  if (daysLearned(store, clock) < 7) return out;
  const std::array<std::string, 7> week = lastWeekDays(clock);
  if (store.BoostDays) {
    for (const auto& [key, days] : *store.BoostDays) {
      const std::optional<int> hour = usualHour(days, week);
      if (!hour) continue;
      out.push_back({kBoostPrefix + key, "boost",
                     util::format("%s gets busy around %s most days",
                                  nameOr(store.BoostNames, key).c_str(), hourText(*hour).c_str()),
                     "Get ready for it and boost it the moment it starts, without waiting."});
    }
  }
  if (store.ModelDays) {
    for (const auto& [model, days] : *store.ModelDays) {
      const std::optional<int> hour = usualHour(days, week);
      if (!hour) continue;
      out.push_back({kModelPrefix + model, "vram",
                     util::format("You load %s around %s most days", model.c_str(),
                                  hourText(*hour).c_str()),
                     "Load it into memory 2 minutes early, so answers start right away."});
    }
  }
  if (store.Cleans) {
    auto temp = store.Cleans->find("temp");
    if (temp != store.Cleans->end() && temp->second.size() >= 2) {
      out.push_back({kWeeklyClean, "disk", "You clean the old temporary files yourself",
                     std::string("Clean them every week. Only temporary files ") + os::terms().system +
                         " and apps leave behind – never your own files."});
    }
  }
  if (store.NetPeak) {
    int steady = 0;
    for (const auto& [key, days] : *store.NetPeak)
      if (validDates(days) > 2) ++steady;
    if (steady > 2) {
      out.push_back({kUnusualNet, "network", "It knows how busy your apps usually are online",
                     "Tell you when an app suddenly opens far more connections than it usually "
                     "does."});
    }
  }
  return out;
}

util::json routinesFor(const util::Clock& clock, const std::string& section) {
  // Worked out in place under the settings' read lock: no copy of the whole store.
  std::optional<util::json> built = app::settingsStore().read(
      [&](const app::Settings& s) -> std::optional<util::json> {
        if (!s.Routines) return std::nullopt;
        return routinesJson(*s.Routines, clock, section);
      });
  if (built) return *built;
  return routinesJson(routineCopy(clock), clock, section);
}

bool isRoutineId(const std::string& id) {
  if (id.size() > kRoutineIdLimit) return false;
  return id == kWeeklyClean || id == kUnusualNet || startsWith(id, kBoostPrefix) ||
         startsWith(id, kModelPrefix);
}

bool routineAnswer(const util::Clock& clock, const std::string& id, bool yes) {
  if (!isRoutineId(id)) return false;
  routineUpdate(clock, [&](RoutineStore& r) { (*r.Decisions)[id] = yes; });
  return true;
}

std::string routineAnswerText(bool yes) {
  return yes ? "Routine on – Autopilot does it from now on." : "Routine turned off.";
}

bool routineInWindow(const util::Clock& clock, const std::string& key) {
  const std::array<std::string, 7> week = lastWeekDays(clock);
  const std::string id = kBoostPrefix + key;
  const std::optional<int> hour =
      app::settingsStore().read([&](const app::Settings& s) -> std::optional<int> {
        if (!s.Routines || !isOn(*s.Routines, id) || !s.Routines->BoostDays) return std::nullopt;
        auto it = s.Routines->BoostDays->find(key);
        if (it == s.Routines->BoostDays->end()) return std::nullopt;
        return usualHour(it->second, week);
      });
  return hour && inHourWindow(clock, *hour, std::chrono::minutes(1), std::chrono::hours(2));
}

}  // namespace learn
