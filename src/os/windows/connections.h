/*
 * Declares the Windows factory that builds the Connections object.
 */
#pragma once
#include <memory>

#include "os/connections.h"

namespace os::win {

std::unique_ptr<Connections> makeConnections();

}  // namespace os::win
