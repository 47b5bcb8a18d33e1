#include "app/workload.h"

namespace app {

namespace {
constexpr double kGraphicsWork = 20;    // graphics % that counts as graphics work
constexpr double kBothProcessor = 15;   // processor % that, with graphics work, is both
constexpr double kProcessorWork = 10;   // processor % that counts as processor work
}  // namespace

std::string classifyWorkload(double cpu, double gpu, const std::string& previous) {
  if (gpu >= kGraphicsWork && cpu >= kBothProcessor) return "both";
  if (gpu >= kGraphicsWork) return "gpu";
  if (cpu >= kProcessorWork) return "cpu";
  return previous;
}

}  // namespace app
