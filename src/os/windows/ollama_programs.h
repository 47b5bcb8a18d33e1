#pragma once
// Ollama's programs on Windows: "ollama.exe" and "ollama app.exe" in the user's
// %LOCALAPPDATA%\Programs\Ollama, the server also on PATH.
#include <memory>

#include "os/ollama_programs.h"
#include "os/programs.h"

namespace os::win {

// Ends Ollama's programs with taskkill through programs.runHidden.
std::unique_ptr<OllamaPrograms> makeOllamaPrograms(Programs& programs);

}  // namespace os::win
