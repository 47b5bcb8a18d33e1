#pragma once
// The "restarts" object of the Boost tab: how soon the PC was ready after its start-ups,
// what the watch calms, and what it does now while it runs.
#include "learn/restart_watch.h"
#include "settings/settings.h"
#include "util/json.h"

namespace learn {

// s: the settings (a copy or under their lock); view: the running watch's, if any; now:
// the monotonic time of the request.
util::json restartSummary(const app::Settings& s, const StartupNames& names,
                          const RestartView& view, bool startWithSystem, util::MonoTime now);

}  // namespace learn
