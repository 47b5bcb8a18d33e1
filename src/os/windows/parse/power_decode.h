#pragma once
// What the fields of SYSTEM_POWER_STATUS say about the battery.
#include <cstdint>

#include "os/system.h"

namespace os::win {

// acLineStatus 0 = on battery (1 on mains, 255 unknown); batteryFlag 128 = no system
// battery, 255 = unknown; percent as reported (255 when unknown).
PowerStatus decodePowerStatus(uint8_t acLineStatus, uint8_t batteryFlag, uint8_t batteryLifePercent);

}  // namespace os::win
