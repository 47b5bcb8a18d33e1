#pragma once
// Switching Windows to best performance and back: the best-performance power mode
// overlay where the system offers the overlay calls, else the High performance power
// plan through powercfg. Written against the calls it needs, so that the decisions are
// tested everywhere; the Windows backend hands in powrprof.dll's functions.
#include <functional>
#include <optional>
#include <string>

#include "os/power.h"
#include "os/programs.h"
#include "util/guid.h"

namespace os::win {

// The best-performance power mode overlay.
inline constexpr util::Guid kBestPerformanceOverlay{
    0xDED574B5, 0x45A0, 0x4F42, {0x87, 0x37, 0x46, 0x34, 0x5C, 0x09, 0xC2, 0x38}};

// powrprof.dll's overlay calls; either is empty where the system lacks it.
struct OverlayCalls {
  std::function<std::optional<util::Guid>()> effective;  // PowerGetEffectiveOverlayScheme
  std::function<bool(const util::Guid&)> setActive;       // PowerSetActiveOverlayScheme
};

// The overlay when both calls exist and the effective one can be read: none when it
// already is best performance, else restoreMode = the overlay before. Otherwise (or
// when setting it failed) the High performance plan, when powercfg lists it and it is
// not active yet: restorePlan = the plan before. None when nothing changed. recordFirst
// (may be empty) gets each undo record before its switch is tried.
std::optional<PowerChange> switchToBestPerformance(const OverlayCalls& overlay, Programs& programs,
                                                   const RecordFirst& recordFirst = {});

// Puts back an overlay (GUID text) and a plan (GUID text); empty parts are skipped, and
// so are texts that are no GUID.
void undoPowerChange(const OverlayCalls& overlay, Programs& programs, const std::string& mode,
                     const std::string& plan);

}  // namespace os::win
