#pragma once
#include <memory>
#include <string>

#include "os/connections.h"

namespace os::lnx {

// The tables of the network namespace the program runs in; root holds proc/ ("/" on a
// real machine, a fixture tree in tests).
std::unique_ptr<Connections> makeConnections(const std::string& root = "/");

}  // namespace os::lnx
