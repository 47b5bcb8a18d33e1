#include "os/linux/parse/power_supply.h"

#include <charconv>

#include "util/strings.h"

namespace os::linux {

namespace {

// Supplies that feed the machine from outside.
bool isExternal(const std::string& type) {
  return type == "Mains" || util::startsWith(type, "USB") || type == "Wireless" ||
         type == "BrickID";
}

}  // namespace

int parseSysNumber(std::string_view text) {
  std::string t = util::trim(text);
  if (t.empty()) return -1;
  int v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || p != t.data() + t.size() || v < 0) return -1;
  return v;
}

PowerStatus powerStatusOf(const std::vector<PowerSupply>& supplies) {
  PowerStatus s;
  s.known = true;
  int batteries = 0, withPercent = 0, percentSum = 0;
  bool discharging = false, externalOnline = false, externalKnown = false;
  for (const auto& p : supplies) {
    if (p.type == "Battery") {
      if (p.scope == "Device" || p.present == 0) continue;
      ++batteries;
      if (p.capacity >= 0) {
        ++withPercent;
        percentSum += p.capacity > 100 ? 100 : p.capacity;
      }
      if (p.status == "Discharging") discharging = true;
    } else if (isExternal(p.type) && p.online >= 0) {
      externalKnown = true;
      if (p.online > 0) externalOnline = true;
    }
  }
  s.hasBattery = batteries > 0;
  s.percent = withPercent > 0 ? (percentSum + withPercent / 2) / withPercent : 255;
  if (s.hasBattery && !externalOnline)
    // A discharging battery says so; otherwise only mains that report offline do.
    s.onBattery = discharging || externalKnown;
  return s;
}

}  // namespace os::linux
