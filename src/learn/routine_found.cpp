/*
 * Turns the learned store into offered routines and into the JSON the page reads, and checks and
 * stores the user's answers. foundIn looks at four sections in a fixed order (boosts, model loads,
 * weekly clean, unusual network), and each offer carries the user's earlier answer from Decisions.
 * routinesFor builds its output inside the settings' read lock, falling back to a fresh empty
 * store when none exists yet. routineInWindow is the cheap per-tick question for one application's
 * boost routine.
 */
#include "learn/routines.h"

#include "os/basics.h"
#include "settings/settings_store.h"

namespace learn {

namespace {

const std::string kBoostPrefix = "boost:";
const std::string kModelPrefix = "vram:";
const std::string kWeeklyClean = "disk:weekly";
const std::string kUnusualNet = "network:unusual";

// Whether more than two of the keys are dates.
bool moreThanTwoDates(const DateValues& days) {
  int n = 0;
  for (const auto& [date, value] : days)
    if (util::parseDate(date) && ++n > 2) return true;
  return false;
}

// Looks up ascending keys in a sorted map with one forward walk instead of a search each.
template <class Map>
class SortedWalk {
 public:
  // With no map, both iterators stay value-initialized and equal, so every lookup returns null.
  explicit SortedWalk(const std::optional<Map>& map, const std::string& from = {}) {
    if (!map) return;
    it_ = map->lower_bound(from);
    end_ = map->end();
  }
  // The value under key; keys must come in ascending order.
  const typename Map::mapped_type* at(const std::string& key) {
    while (it_ != end_ && it_->first < key) ++it_;
    return it_ != end_ && it_->first == key ? &it_->second : nullptr;
  }

 private:
  typename Map::const_iterator it_{}, end_{};
};

bool startsWith(const std::string& s, const std::string& prefix) {
  // Strictly longer than the prefix: a bare "boost:" or "vram:" with nothing after it does not
  // match.
  return s.size() > prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

std::vector<FoundRoutine> foundIn(const RoutineStore& store, const util::Clock& clock,
                                  const std::string& section, bool skipDeclined) {
  std::vector<FoundRoutine> out;
  if (daysLearned(store, clock) < 7) return out;
  // Room for one offer per boost key and per model, plus the disk and network offers.
  out.reserve((store.BoostDays ? store.BoostDays->size() : 0) +
              (store.ModelDays ? store.ModelDays->size() : 0) + 2);
  const std::array<std::string, 7> week = lastWeekDays(clock);
  auto wanted = [&](const char* s) { return section.empty() || section == s; };
  auto answerTo = [&](const std::string& id) -> std::optional<bool> {
    if (!store.Decisions) return std::nullopt;
    auto it = store.Decisions->find(id);
    if (it == store.Decisions->end()) return std::nullopt;
    return it->second;
  };
  if (wanted("boost") && store.BoostDays) {
    // "boost:" + key sorts as key does: names and answers are walked along with the days.
    SortedWalk<std::map<std::string, std::string>> names(store.BoostNames);
    SortedWalk<std::map<std::string, bool>> answers(store.Decisions, kBoostPrefix);
    for (const auto& [key, days] : *store.BoostDays) {
      std::string id = kBoostPrefix + key;
      const bool* said = answers.at(id);
      const std::optional<bool> answer = said ? std::optional<bool>(*said) : std::nullopt;
      // A declined routine is dropped only when asked; found keeps it so its caller sees the
      // refusal.
      if (skipDeclined && answer == false) continue;
      const std::optional<int> hour = usualHour(days, week);
      // Without a usual hour over the last week, this key gets no offer.
      if (!hour) continue;
      const std::string* name = names.at(key);
      std::string title;
      title.reserve(64);
      // An empty stored name falls back to the key itself.
      title.append(name && !name->empty() ? *name : key)
          .append(" gets busy around ")
          .append(hourText(*hour))
          .append(" most days");
      out.push_back({std::move(id), "boost", std::move(title),
                     "Get ready for it and boost it the moment it starts, without waiting.",
                     answer});
    }
  }
  if (wanted("vram") && store.ModelDays) {
    SortedWalk<std::map<std::string, bool>> answers(store.Decisions, kModelPrefix);
    for (const auto& [model, days] : *store.ModelDays) {
      std::string id = kModelPrefix + model;
      const bool* said = answers.at(id);
      const std::optional<bool> answer = said ? std::optional<bool>(*said) : std::nullopt;
      if (skipDeclined && answer == false) continue;
      const std::optional<int> hour = usualHour(days, week);
      if (!hour) continue;
      out.push_back({std::move(id), "vram",
                     "You load " + model + " around " + hourText(*hour) + " most days",
                     "Load it into memory 2 minutes early, so answers start right away.", answer});
    }
  }
  if (wanted("disk") && store.Cleans) {
    auto temp = store.Cleans->find("temp");
    const std::optional<bool> answer = answerTo(kWeeklyClean);
    // The disk offer needs at least two recorded hand cleans of temporary files.
    if (temp != store.Cleans->end() && temp->second.size() >= 2 &&
        !(skipDeclined && answer == false)) {
      out.push_back({kWeeklyClean, "disk", "You clean the old temporary files yourself",
                     std::string("Clean them every week. Only temporary files ") +
                         os::terms().system + " and apps leave behind – never your own files.",
                     answer});
    }
  }
  if (wanted("network") && store.NetPeak) {
    int steady = 0;
    // Counts applications with peaks on three or more dates; the offer below needs at least three
    // such applications.
    for (const auto& [key, days] : *store.NetPeak)
      if (moreThanTwoDates(days)) ++steady;
    const std::optional<bool> answer = answerTo(kUnusualNet);
    if (steady > 2 && !(skipDeclined && answer == false)) {
      out.push_back({kUnusualNet, "network", "It knows how busy your apps usually are online",
                     "Tell you when an app suddenly opens far more connections than it usually "
                     "does.",
                     answer});
    }
  }
  return out;
}

std::vector<FoundRoutine> found(const RoutineStore& store, const util::Clock& clock) {
  return foundIn(store, clock, "", false);
}

namespace {

// Declined routines are always skipped here, so any answer left on an item is a yes and shows as
// "on".
util::json routinesJson(const RoutineStore& store, const util::Clock& clock,
                        const std::string& section) {
  util::json items = util::json::array();
  std::vector<FoundRoutine> rows = foundIn(store, clock, section, true);
  items.get_ref<util::json::array_t&>().reserve(rows.size());
  for (FoundRoutine& f : rows) {
    util::json item = util::json::object();
    item["id"] = std::move(f.id);
    item["title"] = std::move(f.title);
    item["detail"] = std::move(f.detail);
    item["state"] = f.answer ? "on" : "suggested";
    items.push_back(std::move(item));
  }
  const int days = daysLearned(store, clock);
  util::json out = util::json::object();
  out["items"] = std::move(items);
  out["ready"] = days >= 7;
  // Day counts from 1: a store started today shows 1, after three days 4, and from six days on it
  // stays at 7.
  out["day"] = std::min(days + 1, 7);
  return out;
}

}  // namespace

util::json routinesFor(const util::Clock& clock, const std::string& section) {
  // Worked out in place under the settings' read lock: no copy of the whole store.
  std::optional<util::json> built =
      app::settingsStore().read([&](const app::Settings& s) -> std::optional<util::json> {
        // Returning none sends the work outside the lock to an empty store started now, which
        // gives no items, ready false and day 1.
        if (!s.Routines) return std::nullopt;
        return routinesJson(*s.Routines, clock, section);
      });
  if (built) return std::move(*built);
  return routinesJson(routineCopy(clock), clock, section);
}

bool isRoutineId(const std::string& id) {
  if (id.size() > kRoutineIdLimit) return false;
  return id == kWeeklyClean || id == kUnusualNet || startsWith(id, kBoostPrefix) ||
         startsWith(id, kModelPrefix);
}

bool routineAnswer(const util::Clock& clock, const std::string& id, bool yes) {
  if (!isRoutineId(id)) return false;
  // routineUpdate creates Decisions when missing, so this dereference has a map to write to; an
  // earlier answer for the same id is overwritten.
  routineUpdate(clock, [&](RoutineStore& r) { (*r.Decisions)[id] = yes; });
  // True once the id is valid, whatever routineUpdate reports.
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
        // Only a boost routine the user turned on has a window; an unanswered or declined one
        // gives false.
        if (!s.Routines || !isOn(*s.Routines, id) || !s.Routines->BoostDays) return std::nullopt;
        auto it = s.Routines->BoostDays->find(key);
        if (it == s.Routines->BoostDays->end()) return std::nullopt;
        return usualHour(it->second, week);
      });
  // Example: usual hour 14 gives a window from 13:59 until just before 16:00.
  return hour && inHourWindow(clock, *hour, std::chrono::minutes(1), std::chrono::hours(2));
}

}  // namespace learn
