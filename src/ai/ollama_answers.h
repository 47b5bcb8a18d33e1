#pragma once
// Reading Ollama's answers: only the fields the program uses, each checked for its type.
// A body that is not JSON, or a field of the wrong type, fails the whole answer; sizes
// below 0 read as 0 and shares are held to 0..1.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.h"

namespace ai {

struct LoadedModel {
  std::string Name;
  double SizeGB = 0;
  double GPUShare = 0;  // 0..1
};
void to_json(util::json& j, const LoadedModel& m);

struct InstalledModel {
  std::string Name;
  int64_t Bytes = 0;
  double ParamsB = 0;
  std::string Quant;
};
void to_json(util::json& j, const InstalledModel& m);

// The counts and durations of a generate answer.
struct GenerateTiming {
  int64_t evalCount = 0, evalDuration = 0;
  int64_t promptEvalCount = 0, promptEvalDuration = 0;
};

std::optional<std::string> parseVersion(std::string_view body);
std::optional<std::vector<LoadedModel>> parseLoaded(std::string_view body);
std::optional<std::vector<InstalledModel>> parseInstalled(std::string_view body);
std::optional<GenerateTiming> parseTiming(std::string_view body);

}  // namespace ai
