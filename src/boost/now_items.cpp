/*
 * Builds the lines of the "now" view. nowFacts takes a snapshot from the autopilot state, the
 * Booster's saved maps and the settings; nowItemsFrom turns that snapshot into icon-and-text items
 * without touching the Booster, and bottleneckItem adds a line for the slowest part. Passing the
 * previous snapshot lets nowFacts avoid waiting on the Booster's lock.
 */
#include "boost/now_items.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "settings/settings_store.h"
#include "boost/process_family.h"
#include "learn/app_prefs.h"
#include "util/strings.h"

namespace boosting {

namespace {

// "1:45": the time left before an idle target's boost ends.
std::string timeLeft(double idleSeconds) {
  // Negative idle time counts as 0 and fractions are dropped; the time left never goes below 0.
  // For example, 105 seconds left prints "1:45".
  const int idle = int(std::floor(std::max(0.0, idleSeconds)));
  const int left = std::max(0, kIdleOffSeconds - idle);
  return util::format("%d:%02d", left / 60, left % 60);
}

}  // namespace

// An empty or unknown bottleneck gives no line.
std::optional<NowItem> bottleneckItem(const std::string& bottleneck, const os::Terms& terms) {
  if (bottleneck == "cpu") return NowItem{"cpu", "Slowest part right now: the CPU is fully busy."};
  if (bottleneck == "gpu")
    return NowItem{"gpu", "Slowest part right now: the graphics card (GPU) is fully busy."};
  if (bottleneck == "disk") return NowItem{"disk", "Slowest part right now: the disk is fully busy."};
  if (bottleneck == "heat")
    return NowItem{"flame",
                   "Slowest part right now: heat – the PC is holding itself back. Keep it "
                   "plugged in with the vents clear."};
  if (bottleneck == "memory")
    return NowItem{"memory", std::string("Slowest part right now: memory – it's almost full, so ") +
                                 terms.system + " uses the disk."};
  return std::nullopt;
}

std::vector<NowItem> nowItemsFrom(const NowFacts& f, const os::Terms& terms) {
  std::vector<NowItem> items;
  if (f.boosting) {
    // targetRaised means at least one target process is recorded as raised; otherwise the system's
    // refusal text is shown.
    if (f.targetRaised)
      items.push_back({"bolt", f.targetName +
                                   " has High priority and runs at full speed (no Efficiency mode)"});
    else
      items.push_back({"bolt", f.targetName + "'s priority couldn't be raised (" + f.raiseRefused + ")"});
    // The count is of distinct names, not processes, since heldBack was deduplicated by
    // uniqueNames.
    if (!f.heldBack.empty())
      items.push_back({"tortoise", util::format("%d busy background app%s slowed: %s",
                                                int(f.heldBack.size()), util::plural(f.heldBack.size()),
                                                joinNames(f.heldBack, kNowNames).c_str())});
    if (!f.helpers.empty())
      items.push_back({"leaf", "Efficiency mode for " + joinNames(f.helpers, kNowNames)});
    if (f.powerChanged) items.push_back({"gauge", "Power mode: Best performance"});
    if (f.keepingAwake) items.push_back({"sun", "Keeping the PC awake"});
    if (f.autoOff) {
      // idleSeconds is only set while the target is idle; otherwise the general auto-off line is
      // shown.
      if (f.idleSeconds)
        items.push_back({"moon", util::format("%s is idle – Boost turns off in %s",
                                              f.targetName.c_str(), timeLeft(*f.idleSeconds).c_str())});
      else
        items.push_back({"moon", "Turns off by itself after 2 minutes of idle"});
    }
  } else if (f.heatPaused) {
    items.push_back({"flame", "Paused to let the PC cool down. Boost comes back once it's cooler."});
  } else if (f.autopilot) {
    items.push_back({"eye",
                     "Nothing to do. Watching for an app that works hard for 5 seconds – then it "
                     "boosts it, no password needed."});
  } else {
    items.push_back({"pause", "Autopilot is off. Use the Boost button, or turn Autopilot on in Settings."});
  }
  // The bottleneck line is added in every state, after the others.
  if (auto b = bottleneckItem(f.bottleneck, terms)) items.push_back(*b);
  return items;
}

NowFacts nowFacts(const AutopilotState& st, Booster& booster, const NameTables& names,
                  util::MonoTime now, const std::string& bottleneck, const NowFacts* previous) {
  NowFacts f;
  // A boost counts only with both the flag and a target.
  f.boosting = st.boostActive && st.target.has_value();
  f.heatPaused = st.heatPaused;
  f.bottleneck = bottleneck;
  f.autopilot = app::settingsStore().read([](const app::Settings& s) { return s.Autopilot; });
  if (f.boosting) {
    f.targetName = st.target->Name;
    std::unique_lock lock(booster.mu, std::defer_lock);
    // With a previous snapshot the lock is only tried; the first call waits for it, so previous is
    // never dereferenced null below.
    if (previous) lock.try_lock();
    else lock.lock();
    if (lock.owns_lock()) {
      f.heldBack = uniqueNames(booster.heldBack, nullptr);
      // Helpers are shown by their display names; held-back processes by executable name.
      f.helpers = uniqueNames(booster.helpers, &names.helperNames);
      f.powerChanged = booster.powerSaved.has_value();
      f.keepingAwake = booster.awake.has_value();
      f.targetRaised = !booster.targetPIDs.empty();
    } else {
      // The Booster is busy: the previous snapshot's figures are reused for this one.
      f.targetRaised = previous->targetRaised;
      f.heldBack = previous->heldBack;
      f.helpers = previous->helpers;
      f.powerChanged = previous->powerChanged;
      f.keepingAwake = previous->keepingAwake;
    }
    if (!f.targetRaised) f.raiseRefused = booster.control().raiseRefusedText();
    // The line says what this boost will do: the application's own choice counts.
    f.autoOff = learn::effectiveSettings(st.boostKey).AutoOff;
    // Seconds since the target went idle, measured on the monotonic clock passed in.
    if (st.idleSince) f.idleSeconds = std::chrono::duration<double>(now - *st.idleSince).count();
  }
  return f;
}

}  // namespace boosting

