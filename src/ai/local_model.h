#pragma once
// One model file known to the program, from Ollama or from LM Studio. Only an
// intermediate value for the fit arithmetic and the VRAM view; never stored.
#include <cstdint>
#include <string>

namespace ai {

struct LocalModel {
  std::string Name;    // Ollama's name, or the file name without its extension
  std::string Source;  // "Ollama" or "LM Studio"
  int64_t Bytes = 0;
  double ParamsB = 0;  // billions of parameters; 0 when there is no count
  std::string Quant;   // may be empty
};

}  // namespace ai
