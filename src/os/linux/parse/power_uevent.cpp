/*
 * Parses a power supply's uevent text into a PowerSupply, and combines many supplies into a
 * PowerStatus. Only POWER_SUPPLY_ lines holding '=' are read. A value that fails its range check
 * leaves the field at -1, unless an earlier line already set it.
 */
#include "os/linux/parse/power_uevent.h"

#include <cmath>

#include "os/linux/parse/text_scan.h"

namespace os::linuxparse {

PowerSupply parsePowerSupplyUevent(std::string_view s) {
  PowerSupply p;
  std::string_view line;
  while (takeLine(s, line)) {
    constexpr std::string_view kPrefix = "POWER_SUPPLY_";
    if (line.substr(0, kPrefix.size()) != kPrefix) continue;
    line.remove_prefix(kPrefix.size());
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
    int64_t n = 0;
    if (key == "TYPE") p.type = std::string(value);
    else if (key == "SCOPE") p.scope = std::string(value);
    else if (key == "STATUS") p.status = std::string(value);
    else if (key == "ONLINE" && parseI64Text(value, n)) p.online = int(n);
    else if (key == "CAPACITY" && parseI64Text(value, n) && n >= 0 && n <= 100) p.capacity = int(n);
    else if ((key == "ENERGY_NOW" || key == "CHARGE_NOW") && parseI64Text(value, n) && n >= 0)
      p.energyNow = n;
    else if ((key == "ENERGY_FULL" || key == "CHARGE_FULL") && parseI64Text(value, n) && n > 0)
      p.energyFull = n;
  }
  return p;
}

PowerStatus powerStatusFrom(const std::vector<PowerSupply>& supplies) {
  PowerStatus st;
  st.known = true;
  bool mainsOnline = false, discharging = false;
  int batteries = 0, capacitySum = 0, capacityCount = 0;
  long long nowSum = 0, fullSum = 0;
  bool energyComplete = true;
  for (const PowerSupply& p : supplies) {
    // Only these exact types count as mains, and only online == 1 counts as plugged in.
    if (p.type == "Mains" || p.type == "USB" || p.type == "USB_C" || p.type == "USB_PD") {
      if (p.online == 1) mainsOnline = true;
      continue;
    }
    if (p.type != "Battery" || p.scope == "Device") continue;
    ++batteries;
    if (p.status == "Discharging") discharging = true;
    if (p.capacity >= 0) { capacitySum += p.capacity; ++capacityCount; }
    if (p.energyNow >= 0 && p.energyFull > 0) { nowSum += p.energyNow; fullSum += p.energyFull; }
    else energyComplete = false;
  }
  st.hasBattery = batteries > 0;
  // On battery needs a system battery that reports Discharging; a mains supply that reports
  // offline is not enough.
  st.onBattery = st.hasBattery && !mainsOnline && discharging;
  st.percent = 255;
  if (batteries > 0) {
    if (energyComplete && fullSum > 0) {
      double pct = std::round(double(nowSum) * 100.0 / double(fullSum));
      st.percent = int(pct > 100 ? 100 : pct);
    } else if (capacityCount > 0) {
      // Rounded mean: 33, 34 and 34 give (101 + 1) / 3 = 34.
      st.percent = (capacitySum + capacityCount / 2) / capacityCount;
    }
  }
  return st;
}

}  // namespace os::linuxparse
