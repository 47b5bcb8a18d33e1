#pragma once
// /sys/class/power_supply/*: what each supply says, and the machine's power status.
#include <string>
#include <string_view>
#include <vector>

#include "os/system.h"

namespace os::linux {

struct PowerSupply {
  std::string type;    // "Battery", "Mains", "USB" ...
  std::string scope;   // "Device" for a mouse's or keyboard's own battery
  std::string status;  // "Discharging", "Charging", "Full", "Not charging" ...
  int present = -1;    // -1 when the supply doesn't say
  int online = -1;
  int capacity = -1;   // percent
};

// A sysfs attribute's number ("55\n" -> 55); -1 when the text is not one.
int parseSysNumber(std::string_view text);

// The status of a readable power_supply folder with these supplies. Batteries of
// devices (scope "Device") and batteries not present are not the system's battery.
// Percent is 255 when no battery tells it, as the system reports "unknown".
PowerStatus powerStatusOf(const std::vector<PowerSupply>& supplies);

}  // namespace os::linux
