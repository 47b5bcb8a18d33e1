/*
 * Builds the Boost tab's restarts object from the settings, the startup names and the running
 * watch's view. It reports the newest record and the history of ready times, plus the sorted names
 * of the start-up apps being calmed. While a watch runs, it also reports what is being calmed now
 * and the time since boot.
 */
#include "learn/restart_summary.h"

#include <algorithm>

namespace learn {

util::json restartSummary(const app::Settings& s, const StartupNames& names,
                          const RestartView& view, bool startWithSystem, util::MonoTime now) {
  util::json out = {
      {"enabled", s.LearnRestarts},
      {"count", s.RestartCount},
      {"startWithWindows", startWithSystem},
  };
  if (s.Restarts && !s.Restarts->empty()) {
    const std::vector<app::RestartRecord>& records = *s.Restarts;
    const app::RestartRecord& newest = records.back();
    out["last"] = {
        {"date", newest.Date},
        {"ready", fmtDuration(newest.ReadySec)},
        {"calmed", newest.Calmed.value_or(std::vector<std::string>{})},
    };
    if (records.size() >= 2) {
      out["first"] = fmtDuration(records.front().ReadySec);
      // Seconds between the oldest and newest kept ready times, positive when the newest start-up
      // was ready sooner.
      out["faster"] = records.front().ReadySec - newest.ReadySec;
    }
    util::json history = util::json::array();
    for (const auto& r : records) history.push_back(r.ReadySec);
    out["history"] = history;
  }
  std::vector<std::string> calms;
  for (const auto& [key, name] : knownStartupApps(s, names))
    calms.push_back(friendlyStartupName(names, name));
  std::sort(calms.begin(), calms.end());
  out["calms"] = calms;
  if (view.watching) {
    out["watching"] = true;
    out["calmingNow"] = view.calmingNow;
    out["since"] = fmtDuration(std::chrono::duration<double>(now - view.bootTime).count());
  }
  return out;
}

}  // namespace learn
