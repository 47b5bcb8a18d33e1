#pragma once
// What the target works on, judged from one tick's figures of its processes together.
#include <string>

namespace app {

// "both", "gpu" or "cpu" when the figures say so clearly; otherwise previous.
std::string classifyWorkload(double cpu, double gpu, const std::string& previous);

}  // namespace app
