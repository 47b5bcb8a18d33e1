#pragma once
// Small, time-bounded D-Bus calls with sd-bus: a bus connection that is ready within a
// limit, and property reads and writes of the shapes the power services use.
#include <systemd/sd-bus.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace os::lnx {

// A connection to the bus at address (empty = the system bus, where
// DBUS_SYSTEM_BUS_ADDRESS is honoured), ready to call within timeoutUsec, with every
// method call bounded by the same limit. Null when there is no bus or it does not
// answer in time: a hung bus must not hold up a boost.
sd_bus* openSystemBusWithin(const std::string& address, uint64_t timeoutUsec);

// A connection to the session bus at address (empty = the user's own), with every method
// call bounded by timeoutUsec. Null when there is none.
sd_bus* openSessionBus(const std::string& address, uint64_t timeoutUsec);

// Handles what arrived unasked (signals, peer pings) so that it does not pile up on a
// connection kept for the program's life.
void drainIncoming(sd_bus* bus);

struct BusObject {
  const char* service;
  const char* path;
  const char* interface;
};

std::optional<std::string> getStringProperty(sd_bus* bus, const BusObject& o, const char* name);
bool setStringProperty(sd_bus* bus, const BusObject& o, const char* name, const std::string& value);
// The "Profile" entry of each dictionary in an aa{sv} property.
std::optional<std::vector<std::string>> getProfileNames(sd_bus* bus, const BusObject& o,
                                                        const char* name);

}  // namespace os::lnx
