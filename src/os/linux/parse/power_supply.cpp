/*
 * Combines the attributes of all power supplies into one PowerStatus in a single pass. System
 * batteries add to a count, a capacity sum and energy sums. External supplies record whether any
 * reports online. The percent and on-battery state are derived after the loop.
 */
#include "os/linux/parse/power_supply.h"

#include <cmath>

#include "util/strings.h"

namespace os::lnx {

namespace {

// Supplies that feed the machine from outside.
bool isExternal(const std::string& type) {
  return type == "Mains" || util::startsWith(type, "USB") || type == "Wireless" ||
         type == "BrickID";
}

}  // namespace

PowerStatus powerStatusOf(const std::vector<PowerSupply>& supplies) {
  PowerStatus s;
  s.known = true;
  int batteries = 0, withPercent = 0;
  long long percentSum = 0, nowSum = 0, fullSum = 0;
  bool energyComplete = true;
  bool discharging = false, externalOnline = false, externalKnown = false;
  for (const auto& p : supplies) {
    if (p.type == "Battery") {
      if (p.scope == "Device" || p.present == 0) continue;
      ++batteries;
      if (p.capacity >= 0) {
        ++withPercent;
        // Capacities above 100 count as 100 in the mean.
        percentSum += p.capacity > 100 ? 100 : p.capacity;
      }
      if (p.energyNow >= 0 && p.energyFull > 0) {
        nowSum += p.energyNow;
        fullSum += p.energyFull;
      } else {
        energyComplete = false;
      }
      if (p.status == "Discharging") discharging = true;
    } else if (isExternal(p.type) && p.online >= 0) {
      externalKnown = true;
      if (p.online > 0) externalOnline = true;
    }
  }
  s.hasBattery = batteries > 0;
  s.percent = 255;
  if (s.hasBattery && energyComplete && fullSum > 0) {
    // e.g. now 30 + 40 and full 50 + 50 give 70.
    double pct = std::round(double(nowSum) * 100.0 / double(fullSum));
    s.percent = int(pct > 100 ? 100 : pct);
  } else if (withPercent > 0) {
    // Rounded mean: capacities 50 and 51 give (101 + 1) / 2 = 51.
    s.percent = int((percentSum + withPercent / 2) / withPercent);
  }
  if (s.hasBattery && !externalOnline)
    // A discharging battery says so; otherwise only external supplies that report offline do.
    s.onBattery = discharging || externalKnown;
  return s;
}

}  // namespace os::lnx
