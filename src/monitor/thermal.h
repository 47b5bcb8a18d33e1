#pragma once
#include <optional>
#include <vector>

#include "util/json.h"

namespace monitor {

struct Thermal {
  double TempC = 0;
  bool HasTemp = false;     // a plausible temperature was found this sample
  bool Throttling = false;  // the processor is held below its rated speed
};

void to_json(util::json& j, const Thermal& t);

// The hottest plausible zone (5 < t < 130 °C) of the first list, else of the fallback
// list; none when no zone is plausible. Zones are never averaged.
std::optional<double> hottestZone(const std::vector<double>& tempsC,
                                  const std::vector<double>& fallbackTempsC);

// Throttling is reported only on mains power and only for a limit strictly between 0 and
// 70 % of the rated performance.
bool isThrottling(std::optional<double> perfLimitPercent, bool onBattery);

}  // namespace monitor
