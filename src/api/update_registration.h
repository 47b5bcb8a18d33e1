#pragma once
// The updater of this program, made from the update source main chose, and its start-up
// step. Without a source (test programs) there is no updater.
#include "api/server.h"
#include "util/subsystem.h"

namespace api {

util::Registration updateRegistration(Server& server);

}  // namespace api
