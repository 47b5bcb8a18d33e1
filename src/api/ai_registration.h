#pragma once
// Local AI's part of the program: the "ollama.*" actions and the "vram" section.
#include "api/server.h"
#include "util/subsystem.h"

namespace api {

util::Registration aiRegistration(Server& server);

}  // namespace api
