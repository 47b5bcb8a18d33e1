#pragma once
#include <memory>
#include <string>

#include "os/connections.h"

namespace os::lnx {

enum class TableSource {
  sockDiag,  // netlink dumps, /proc/net where netlink is refused
  procNet,   // /proc/net/{tcp,tcp6,udp,udp6} only
};

// The tables of the network namespace the program runs in; root holds proc/ ("/" on a
// real machine, a fixture tree in tests, which is always read as procNet).
std::unique_ptr<Connections> makeConnections(const std::string& root = "/",
                                             TableSource source = TableSource::sockDiag);

}  // namespace os::lnx
