/*
 * Runs the routine step each tick: it records Ollama's first loaded model and the network counts,
 * then, with autopilot on and seven days learned, carries out each routine the user turned on. All
 * four actions read one copy of the store taken after recording, and save their markers with
 * routineUpdate before any slow work starts. Slow work (preloading a model, cleaning, tray
 * notices) goes to tasks holding their own reference to the sides, and the Done map limits the
 * boost and model routines to one run per day.
 */
#include "learn/routine_tick.h"

#include "settings/settings_store.h"
#include "util/strings.h"

namespace learn {

namespace {

// Done holds, per routine id, the date text of its last run; a match with today means it already
// ran.
bool doneToday(const RoutineStore& store, const std::string& id, const std::string& today) {
  if (!store.Done) return false;
  auto it = store.Done->find(id);
  return it != store.Done->end() && it->second == today;
}

std::string nameOf(const std::optional<std::map<std::string, std::string>>& names,
                   const std::string& key) {
  if (names) {
    auto it = names->find(key);
    if (it != names->end() && !it->second.empty()) return it->second;
  }
  return key;
}

void markDone(const util::Clock& clock, const std::string& id, const std::string& today) {
  routineUpdate(clock, [&](RoutineStore& r) { (*r.Done)[id] = today; });
}

bool has(const std::vector<std::string>& list, const std::string& name) {
  for (const std::string& s : list)
    if (s == name) return true;
  return false;
}

}  // namespace

void RoutineStep::routineTick() {
  const util::MonoTime now = host_.clock.monotonic();
  // The first call always runs; after that, runs are at least 30 seconds apart on the monotonic
  // clock.
  if (lastRun_ && now - *lastRun_ < kRoutineStepEvery) return;
  lastRun_ = now;
  const util::Clock& clock = host_.clock;
  RoutineSides* sides = host_.sides.get();

  // Learning starts with the first step.
  const bool exists =
      app::settingsStore().read([](const app::Settings& s) { return s.Routines.has_value(); });
  if (!exists) routineUpdate(clock, nullptr);

  std::optional<OllamaSeen> ollama;
  if (sides) ollama = sides->ollama();
  if (ollama && !ollama->loaded.empty()) routineRecordModel(clock, ollama->loaded.front());

  if (sides && (!lastNetRecord_ || now - *lastNetRecord_ > kNetRecordEvery)) {
    if (std::optional<std::vector<NetCount>> apps = sides->networkApps()) {
      // Set only when the monitor answers, so a missing network view is asked again on the next
      // run.
      lastNetRecord_ = now;
      routineRecordNet(clock, *apps);
    }
  }

  const bool autopilot =
      app::settingsStore().read([](const app::Settings& s) { return s.Autopilot; });
  // Without autopilot the step only records.
  if (!autopilot) return;
  // The copy lets the four actions read freely while their own updates go to the settings.
  const RoutineStore store = routineCopy(clock);
  if (daysLearned(store, clock) < 7) return;
  const std::string today = util::dateText(clock.localNow());

  readyForBoosts(store, today);
  loadModels(store, today, ollama);
  cleanWeekly(store);
  checkNetwork(store, today, now);
}

void RoutineStep::readyForBoosts(const RoutineStore& store, const std::string& today) {
  if (!store.BoostDays) return;
  const std::array<std::string, 7> week = lastWeekDays(host_.clock);
  for (const auto& [key, days] : *store.BoostDays) {
    const std::string id = "boost:" + key;
    if (!isOn(store, id) || doneToday(store, id, today)) continue;
    const std::optional<int> hour = usualHour(days, week);
    if (!hour ||
        !inHourWindow(host_.clock, *hour, std::chrono::minutes(1), std::chrono::minutes(10)))
      continue;
    // Marked done before logging, so the notice appears once a day although the window spans many
    // runs.
    markDone(host_.clock, id, today);
    if (host_.log) {
      host_.log("clock",
                util::format("Ready for %s's usual %s run – it's boosted the moment it starts",
                             nameOf(store.BoostNames, key).c_str(), hourText(*hour).c_str()));
    }
  }
}

void RoutineStep::loadModels(const RoutineStore& store, const std::string& today,
                             const std::optional<OllamaSeen>& ollama) {
  if (!store.ModelDays) return;
  const std::array<std::string, 7> week = lastWeekDays(host_.clock);
  for (const auto& [model, days] : *store.ModelDays) {
    const std::string id = "vram:" + model;
    if (!isOn(store, id) || doneToday(store, id, today)) continue;
    const std::optional<int> hour = usualHour(days, week);
    // Window: two minutes before the usual hour to thirty after, e.g. 8:58 to just before 9:30 for
    // hour 9.
    if (!hour ||
        !inHourWindow(host_.clock, *hour, std::chrono::minutes(2), std::chrono::minutes(30)))
      continue;
    if (!ollama || !ollama->running || !has(ollama->installed, model)) continue;
    // Marked done once Ollama runs with the model installed; if it already holds the model first,
    // no preload is started.
    markDone(host_.clock, id, today);
    if (!ollama->loaded.empty() && ollama->loaded.front() == model) continue;
    if (!host_.startTask) continue;
    // The task copies the sides pointer, the log and the strings, so it does not depend on this
    // step outliving it.
    std::shared_ptr<RoutineSides> sides = host_.sides;
    auto log = host_.log;
    const std::string when = hourText(*hour);
    host_.startTask("routine preload", [sides, log, model, when] {
      const bool loaded = sides->preload(model);
      if (!log) return;
      if (loaded)
        log("brain",
            util::format("Loaded %s for your usual %s session", model.c_str(), when.c_str()));
      else log("brain", "Couldn't load " + model + " early");
    });
  }
}

void RoutineStep::cleanWeekly(const RoutineStore& store) {
  if (!isOn(store, "disk:weekly")) return;
  if (host_.boostActive && host_.boostActive()) return;
  const int64_t now = util::unixSeconds(host_.clock.now());
  // With kWeekSeconds at 604799, a clean needs at least 604800 seconds, seven days, since
  // LastClean.
  if (now - store.LastClean <= kWeekSeconds) return;
  // LastClean is saved before the task starts, so later runs don't start a second clean while this
  // one works.
  routineUpdate(host_.clock, [now](RoutineStore& r) { r.LastClean = now; });
  if (!host_.sides || !host_.startTask) return;
  std::shared_ptr<RoutineSides> sides = host_.sides;
  auto log = host_.log;
  host_.startTask("routine clean-up", [sides, log] {
    const std::optional<CleanTally> removed = sides->cleanTemp();
    if (!removed || removed->files < 1 || !log) return;
    // Bytes shown in units of 2^30: 1610612736 bytes print as 1.5 GB.
    log("sparkles",
        util::format("Weekly cleanup: removed %lld old temporary file%s (%.1f GB)",
                     static_cast<long long>(removed->files), util::plural(removed->files),
                     double(removed->bytes) / double(int64_t(1) << 30)));
  });
}

void RoutineStep::checkNetwork(const RoutineStore& store, const std::string& today,
                               util::MonoTime now) {
  if (!isOn(store, "network:unusual") || !host_.sides) return;
  // At most one check per ten minutes; lastNetCheck_ is set only after the monitor answers.
  if (lastNetCheck_ && now - *lastNetCheck_ <= kNetCheckEvery) return;
  std::optional<std::vector<NetCount>> apps = host_.sides->networkApps();
  if (!apps) return;
  lastNetCheck_ = now;
  for (const NetCount& a : *apps) {
    if (store.NetAlerted) {
      auto alerted = store.NetAlerted->find(a.key);
      if (alerted != store.NetAlerted->end() && alerted->second == today) continue;
    }
    if (!store.NetPeak) continue;
    auto peaks = store.NetPeak->find(a.key);
    if (peaks == store.NetPeak->end()) continue;
    int64_t sum = 0, count = 0;
    for (const auto& [date, peak] : peaks->second) {
      // Today's still-growing peak and keys that aren't dates stay out of the baseline.
      if (date == today || !util::parseDate(date)) continue;
      sum += peak;
      ++count;
    }
    if (count <= 2) continue;
    const int64_t baseline = sum / count;
    // Example: earlier peaks 10, 12, 14 give baseline 12; 40 connections exceed 36 and alert,
    // while 39 stays below the floor of 40.
    if (a.count < kBusyOnlineAtLeast || a.count <= 3 * baseline) continue;
    // The alert date is saved before notifying, so each application is warned about at most once a
    // day.
    routineUpdate(host_.clock, [&](RoutineStore& r) { (*r.NetAlerted)[a.key] = today; });
    const std::string text =
        util::format("%s has %d connections open – it usually has about %lld", a.name.c_str(),
                     a.count, static_cast<long long>(baseline));
    if (host_.log) host_.log("warn", text);
    if (!host_.startTask) continue;
    std::shared_ptr<RoutineSides> sides = host_.sides;
    const std::string title = a.name + " is much busier online than usual";
    host_.startTask("routine notice", [sides, title, text] {
      sides->notify(title, text + ". Open the Network tab to see where it connects.");
    });
  }
}

}  // namespace learn
