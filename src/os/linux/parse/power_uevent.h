#pragma once
// /sys/class/power_supply/*/uevent: one "POWER_SUPPLY_KEY=value" per line.
#include <string>
#include <string_view>
#include <vector>

#include "os/system.h"

namespace os::linuxparse {

struct PowerSupply {
  std::string type;    // "Battery", "Mains", "USB", ...
  std::string scope;   // "Device" for the batteries of mice and headsets
  std::string status;  // "Charging", "Discharging", "Full", "Not charging", ...
  int online = -1;     // mains: 1 when plugged in; -1 when not said
  int capacity = -1;   // battery percent; -1 when not said
  long long energyNow = -1, energyFull = -1;  // µWh (or µAh as charge_*); -1 when not said
};

PowerSupply parsePowerSupplyUevent(std::string_view text);

// The machine's power state from all its supplies. A battery counts when it powers the
// system (not a device's own battery). The machine is on battery when no mains or USB
// supply is online and a system battery is discharging. The charge is the energy-weighted
// charge of all system batteries (their mean capacity when energy is not said), 255 when
// unknown or when there is no battery, as Windows reports it.
PowerStatus powerStatusFrom(const std::vector<PowerSupply>& supplies);

}  // namespace os::linuxparse
