#pragma once
// Ollama's programs on Linux: "ollama" on PATH, then /usr/local/bin.
#include <memory>
#include <string>

#include "os/ollama_programs.h"

namespace os::lnx {

// procRoot holds the process folders ("/proc"); searchPath is a PATH-like list; name is
// the program's name, as found on the path and as processes are matched ("ollama").
std::unique_ptr<OllamaPrograms> makeOllamaPrograms(std::string procRoot, std::string searchPath,
                                                   std::string name = "ollama");
// The real one, over /proc and this process's PATH.
std::unique_ptr<OllamaPrograms> makeOllamaPrograms();

}  // namespace os::lnx
