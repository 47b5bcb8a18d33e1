/*
 * Picks one temperature from the zone readings, decides whether the processor counts as throttled,
 * and writes Thermal as JSON.
 */
#include "monitor/thermal.h"

namespace monitor {

void to_json(util::json& j, const Thermal& t) {
  j = util::json{{"tempC", t.TempC}, {"hasTemp", t.HasTemp}, {"throttling", t.Throttling}};
}

namespace {

double hottestOf(const std::vector<double>& temps) {
  // -1 marks "none plausible"; hottestZone tests for it with t <= 0.
  double best = -1;
  for (double t : temps)
    if (t > 5 && t < 130 && t > best) best = t;
  return best;
}

}  // namespace

std::optional<double> hottestZone(const std::vector<double>& tempsC,
                                  const std::vector<double>& fallbackTempsC) {
  double t = hottestOf(tempsC);
  if (t <= 0) t = hottestOf(fallbackTempsC);
  if (t <= 0) return std::nullopt;
  return t;
}

bool isThrottling(std::optional<double> perfLimitPercent, bool onBattery) {
  // A limit of 0, or none given, means no throttling.
  return perfLimitPercent && *perfLimitPercent > 0 && *perfLimitPercent < 70 && !onBattery;
}

}  // namespace monitor
