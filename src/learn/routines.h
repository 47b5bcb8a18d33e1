#pragma once
// Routines: habits the program notices over a week (when an application is first boosted
// each day, when an Ollama model is first loaded, temporary files cleaned by hand, how many
// connections each application usually has) and then offers to take over. Everything lives
// in the settings' "routines" store; dates are local year-month-day texts, hours 0..23.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "learn/learned_summary.h"
#include "settings/settings.h"
#include "util/clock.h"
#include "util/json.h"

namespace learn {

using app::RoutineStore;
using DateValues = RoutineStore::DateValues;

// ---- the store (routine_store.cpp) ----

// Changes the store in one saved settings change: creates it when missing (started now)
// and every missing map, then applies change. True when the change is in the file.
bool routineUpdate(const util::Clock& clock, const std::function<void(RoutineStore&)>& change);
// A deep copy of the store; an empty one started now when none exists.
RoutineStore routineCopy(const util::Clock& clock);

// ---- days and hours (routine_days.cpp) ----

// Whole calendar days from the store's start to today; a start later than now counts as
// now.
int daysLearned(const RoutineStore& store, const util::Clock& clock);
bool ready(const RoutineStore& store, const util::Clock& clock);
bool isOn(const RoutineStore& store, const std::string& id);
// Drops every date before the day 28 days before today, and every key that is no date;
// then every entry left without dates.
void pruneDays(std::map<std::string, DateValues>& days, const util::Clock& clock);
// The last seven dates, today last.
std::array<std::string, 7> lastWeekDays(const util::Clock& clock);
// The hour most of the last week's days cluster around: at least four of them within an
// hour of the median (the upper middle). Hours outside 0..23 do not count.
std::optional<int> usualHour(const DateValues& days, const std::array<std::string, 7>& lastWeek);
// hourText ("9 AM") is learned_summary.h's, shared with what is learned per application.
// Whether now lies in [today at hour:00 − before, today at hour:00 + after).
bool inHourWindow(const util::Clock& clock, int hour, std::chrono::seconds before,
                  std::chrono::seconds after);

// ---- recorders (routine_recorders.cpp) ----

// One application's connection count, as the network view sees it now.
struct NetCount {
  std::string key;
  std::string name;
  int count = 0;
};

// The first boost of the application today, at the current hour.
void routineRecordBoost(const util::Clock& clock, const std::string& key, const std::string& name);
// The first time today the model is seen loaded.
void routineRecordModel(const util::Clock& clock, const std::string& model);
// Each application's highest count today; nothing is saved unless a count rose.
void routineRecordNet(const util::Clock& clock, const std::vector<NetCount>& apps);
// A clean-up of temporary files the user started.
void routineRecordClean(const util::Clock& clock);

// ---- what is found and offered (routine_found.cpp) ----

struct FoundRoutine {
  std::string id;
  std::string section;  // "boost", "vram", "disk" or "network"
  std::string title;
  std::string detail;
  std::optional<bool> answer;  // the user's: on, declined, or none yet
};

// The routines the store shows, in the order offered; none before seven days.
std::vector<FoundRoutine> found(const RoutineStore& store, const util::Clock& clock);
// The same for one section only ("boost", "vram", "disk", "network"; all when empty),
// leaving out the routines the user declined when asked.
std::vector<FoundRoutine> foundIn(const RoutineStore& store, const util::Clock& clock,
                                  const std::string& section, bool skipDeclined);
// The state document's "routines" object for one section: "items", "ready", "day".
util::json routinesFor(const util::Clock& clock, const std::string& section);
// Whether id has one of the four routine forms and at most kRoutineIdLimit bytes.
bool isRoutineId(const std::string& id);
inline constexpr size_t kRoutineIdLimit = 1024;
// Stores the user's answer; false (nothing stored) for an id of no routine form.
bool routineAnswer(const util::Clock& clock, const std::string& id, bool yes);
// The reply the page shows for an answer.
std::string routineAnswerText(bool yes);
// A boost routine of the application is on and now lies in its usual hour's window
// (a minute before to two hours after). Reads the store in place: cheap enough for every
// busy tick.
bool routineInWindow(const util::Clock& clock, const std::string& key);

}  // namespace learn
