#pragma once
// What the page shows of local AI: the "vram" section of the state document and the Boost
// section's "ollama" object. Built from the published snapshot and the Ollama client's own
// copy, never waiting on the tick or on Ollama.
#include "ai/lm_studio_cache.h"
#include "ai/ollama.h"
#include "api/server.h"
#include "app/app.h"
#include "util/json.h"

namespace api {

util::json vramState(Server& server, ai::LmStudioCache& lmStudio);

// Present when Ollama is installed or running; null otherwise.
util::json ollamaBoostObject(const app::App& a, const app::StateSnapshot& snap,
                             const app::Settings& s);

// "7.6", "70", "0.5": at most four significant digits, no trailing zeros.
std::string paramsText(double billions);

}  // namespace api
