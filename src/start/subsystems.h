#pragma once
// The one list of the program's subsystems: each adds its registration here, with one line.
#include "api/server.h"
#include "util/subsystem.h"

namespace start {

// Registers every subsystem into all; refuses (std::logic_error) two owners of one name.
void registerSubsystems(util::Subsystems& all, api::Server& server);

}  // namespace start
