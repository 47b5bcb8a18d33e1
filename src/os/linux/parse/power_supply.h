#pragma once
// /sys/class/power_supply/*: what each supply says, and the machine's power status.
#include <string>
#include <vector>

#include "os/system.h"

namespace os::lnx {

// One supply's attribute files; a number is -1 when its file is missing or not a number.
struct PowerSupply {
  std::string type;    // "Battery", "Mains", "USB" ...
  std::string scope;   // "Device" for a mouse's or keyboard's own battery
  std::string status;  // "Discharging", "Charging", "Full", "Not charging" ...
  long long present = -1;
  long long online = -1;                      // external supplies: above 0 when feeding the machine
  long long capacity = -1;                    // percent
  long long energyNow = -1, energyFull = -1;  // µWh (µAh where the battery counts charge)
};

// The status of a readable power_supply folder with these supplies. Batteries of devices
// (scope "Device") and batteries not present are not the system's battery. The machine is
// on battery when no external supply is online and a battery discharges or an external
// supply says it is offline. The percent is the energy-weighted charge of the system's
// batteries when all of them tell their energy, else their mean capacity (above 100 counts
// as 100); 255 when no battery tells it, as the system reports "unknown".
PowerStatus powerStatusOf(const std::vector<PowerSupply>& supplies);

}  // namespace os::lnx
