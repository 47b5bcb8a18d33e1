/*
 * Chooses between the power mode overlay and the powercfg plan. switchOverlay is tried first, and
 * only an Unavailable result falls through to switchPlan. Each path builds its undo record and
 * hands it to recordFirst before it tries the switch, so the record exists even when the switch
 * then fails. undoPowerChange takes the mode and plan texts of such a record and puts each back.
 */
#include "os/windows/parse/power_mode_switch.h"

#include "os/windows/parse/powercfg_text.h"
#include "util/strings.h"

namespace os::win {

namespace {

enum class Overlay { Unavailable, AlreadyBest, Switched };

// Unavailable also when reading or setting failed: the plan is tried then.
Overlay switchOverlay(const OverlayCalls& overlay, PowerChange& change,
                      const RecordFirst& recordFirst) {
  if (!overlay.effective || !overlay.setActive) return Overlay::Unavailable;
  auto before = overlay.effective();
  if (!before) return Overlay::Unavailable;
  if (*before == kBestPerformanceOverlay) return Overlay::AlreadyBest;
  // Only the mode field is filled; the plan field stays empty, so undoing it leaves the plan
  // alone.
  change = PowerChange{"Power mode set to Best performance", util::guidString(*before), "", 0};
  if (recordFirst) recordFirst(change);
  // A failed set still reports Unavailable, so the plan is tried next, with the overlay record
  // already handed to recordFirst.
  if (!overlay.setActive(kBestPerformanceOverlay)) return Overlay::Unavailable;
  return Overlay::Switched;
}

std::optional<PowerChange> switchPlan(Programs& programs, const RecordFirst& recordFirst) {
  auto active = programs.runHidden("powercfg", {"/getactivescheme"});
  if (!active.ok()) return std::nullopt;
  auto before = firstGuid(active.output);
  if (!before || *before == kHighPerformancePlan) return std::nullopt;
  auto list = programs.runHidden("powercfg", {"/list"});
  // The plan GUID is lower-case, so the listing is lower-cased before the search.
  if (!list.ok() || util::lower(list.output).find(kHighPerformancePlan) == std::string::npos)
    return std::nullopt;
  PowerChange change{"Power plan set to High performance", "", *before, 0};
  if (recordFirst) recordFirst(change);
  if (!programs.runHidden("powercfg", {"/setactive", kHighPerformancePlan}).ok())
    return std::nullopt;
  return change;
}

}  // namespace

std::optional<PowerChange> switchToBestPerformance(const OverlayCalls& overlay, Programs& programs,
                                                   const RecordFirst& recordFirst) {
  PowerChange change;
  switch (switchOverlay(overlay, change, recordFirst)) {
    case Overlay::Switched: return change;
    case Overlay::AlreadyBest: return std::nullopt;  // nothing to do, nothing to put back
    case Overlay::Unavailable: break;
  }
  return switchPlan(programs, recordFirst);
}

void undoPowerChange(const OverlayCalls& overlay, Programs& programs, const std::string& mode,
                     const std::string& plan) {
  if (!mode.empty() && overlay.setActive) {
    // A mode text that does not parse as a GUID is skipped silently.
    if (auto guid = util::parseGUID(mode)) overlay.setActive(*guid);
  }
  if (!plan.empty() && isGuidText(plan))
    programs.runHidden("powercfg", {"/setactive", util::lower(plan)});
}

}  // namespace os::win
