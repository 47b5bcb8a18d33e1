/*
 * Turns the raw SYSTEM_POWER_STATUS bytes into a PowerStatus marked as known.
 */
#include "os/windows/parse/power_decode.h"

namespace os::win {

PowerStatus decodePowerStatus(uint8_t acLineStatus, uint8_t batteryFlag, uint8_t batteryLifePercent) {
  PowerStatus s;
  s.known = true;
  // An unknown AC status (255) counts as on mains.
  s.onBattery = acLineStatus == 0;
  s.hasBattery = batteryFlag != 128 && batteryFlag != 255;
  s.percent = batteryLifePercent;
  return s;
}

}  // namespace os::win
