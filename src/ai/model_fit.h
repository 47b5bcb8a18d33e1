#pragma once
// Whether a local language model fits the machine: bits per quantised weight, the
// key/value cache at a context length, the longest context within a budget, and the
// four-way verdict. Pure functions; every gigabyte is bytes ÷ 2^30, parameter counts are
// in billions.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "monitor/hardware.h"
#include "util/json.h"

namespace ai {

inline constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;
// Memory every loaded model needs beyond its weights and cache.
inline constexpr double kModelOverheadGB = 0.6;
// The context lengths considered, shortest first.
inline constexpr std::array<int, 6> kContextLengths = {4096, 8192, 16384, 32768, 65536, 131072};

struct Verdict {
  std::string key;  // "gpu", "partial", "cpu" or "toobig"
  std::string label;
  std::string help;
};
void to_json(util::json& j, const Verdict& v);

double bitsPerWeight(std::string_view quant);
double kvCacheGB(int ctx, bool small, double paramsB);
// The longest context length up to maxCtx whose need fits the budget; 0 when none does.
int bestContext(bool small, int maxCtx, double weightsGB, double paramsB, double budgetGB);
double parseParams(std::string_view text);
double paramsFromName(const std::string& name);
std::string quantFromName(const std::string& name);
Verdict verdictFor(double needGB, const monitor::Hardware& hw);

// The parameter count, or an estimate from the file size when there is none.
double paramsOrEstimate(double paramsB, int64_t bytes, std::string_view quant);
// Weights + cache at ctx + the fixed overhead.
double memoryNeedGB(int64_t bytes, int ctx, bool small, double paramsB);
// The adapter with the most dedicated memory, the first on a tie; null when none.
const monitor::GPUInfo* largestAdapter(const monitor::Hardware& hw);

}  // namespace ai
