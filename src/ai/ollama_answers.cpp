/*
 * Turns Ollama's JSON answer bodies into the program's structs. Each public parser first passes
 * the body through parse, which turns away anything that is not a JSON object. It then reads
 * fields with integer and text, which read an absent or null field as 0 or empty and fail on any
 * other type. One bad field or one bad list entry makes the whole parser return nullopt.
 * parseLoaded and parseInstalled both find their list through models.
 */
#include "ai/ollama_answers.h"

#include <algorithm>

#include "ai/model_fit.h"

namespace ai {

namespace {

std::optional<util::json> parse(std::string_view body) {
  // With exceptions turned off, malformed text comes back as a discarded value instead of
  // throwing, so it ends as nullopt.
  util::json v = util::json::parse(body.begin(), body.end(), nullptr, false);
  if (v.is_discarded() || !v.is_object()) return std::nullopt;
  return v;
}

// A whole number field; absent gives 0, another type fails.
bool integer(const util::json& o, const char* key, int64_t& out) {
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) {
    out = 0;
    return true;
  }
  // The unsigned test must come before is_number_integer, which is also true for unsigned numbers.
  // An unsigned value above INT64_MAX, such as 2^63, is clamped to INT64_MAX instead of wrapping
  // to a negative number.
  if (it->is_number_unsigned()) {
    uint64_t u = it->get<uint64_t>();
    out = u > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(u);
    return true;
  }
  if (it->is_number_integer()) {
    out = it->get<int64_t>();
    return true;
  }
  return false;
}

bool text(const util::json& o, const char* key, std::string& out) {
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) {
    out.clear();
    return true;
  }
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

// The "models" array; absent or null reads as none.
const util::json* models(const util::json& v) {
  // Static, so the returned pointer stays valid after the call. A null result means "models" is
  // present but is not an array.
  static const util::json empty = util::json::array();
  auto it = v.find("models");
  if (it == v.end() || it->is_null()) return &empty;
  return it->is_array() ? &*it : nullptr;
}

}  // namespace

void to_json(util::json& j, const LoadedModel& m) {
  j = util::json{{"name", m.Name}, {"sizeGB", m.SizeGB}, {"gpuShare", m.GPUShare}};
}

void to_json(util::json& j, const InstalledModel& m) {
  j = util::json{{"name", m.Name}, {"bytes", m.Bytes}, {"paramsB", m.ParamsB}, {"quant", m.Quant}};
}

std::optional<std::string> parseVersion(std::string_view body) {
  auto v = parse(body);
  std::string version;
  if (!v || !text(*v, "version", version)) return std::nullopt;
  return version;
}

std::optional<std::vector<LoadedModel>> parseLoaded(std::string_view body) {
  auto v = parse(body);
  if (!v) return std::nullopt;
  const util::json* list = models(*v);
  if (!list) return std::nullopt;
  std::vector<LoadedModel> out;
  for (const auto& m : *list) {
    if (!m.is_object()) return std::nullopt;
    LoadedModel l;
    int64_t size = 0, vram = 0;
    if (!text(m, "name", l.Name) || !integer(m, "size", size) || !integer(m, "size_vram", vram))
      return std::nullopt;
    size = std::max<int64_t>(size, 0);
    vram = std::max<int64_t>(vram, 0);
    l.SizeGB = double(size) / kGiB;
    // Example: size 8 GiB and size_vram 6 GiB give 0.75. A size of 0 gives 0 instead of dividing
    // by zero, and vram above size clamps to 1.
    l.GPUShare = size >= 1 ? std::clamp(double(vram) / double(size), 0.0, 1.0) : 0;
    out.push_back(std::move(l));
  }
  return out;
}

std::optional<std::vector<InstalledModel>> parseInstalled(std::string_view body) {
  auto v = parse(body);
  if (!v) return std::nullopt;
  const util::json* list = models(*v);
  if (!list) return std::nullopt;
  std::vector<InstalledModel> out;
  for (const auto& m : *list) {
    if (!m.is_object()) return std::nullopt;
    InstalledModel i;
    std::string paramSize;
    if (!text(m, "name", i.Name) || !integer(m, "size", i.Bytes)) return std::nullopt;
    i.Bytes = std::max<int64_t>(i.Bytes, 0);
    auto d = m.find("details");
    // details is optional. When it is absent, paramSize and Quant stay empty. When it is present
    // but not an object, or either field has the wrong type, the entry fails the whole list.
    if (d != m.end() && !d->is_null()) {
      if (!d->is_object() || !text(*d, "parameter_size", paramSize) ||
          !text(*d, "quantization_level", i.Quant))
        return std::nullopt;
    }
    // A negative result from parseParams is raised to 0.
    i.ParamsB = std::max(parseParams(paramSize), 0.0);
    out.push_back(std::move(i));
  }
  return out;
}

std::optional<GenerateTiming> parseTiming(std::string_view body) {
  auto v = parse(body);
  GenerateTiming t;
  // All four fields may be absent, so a body with no timing still parses with zeros and its
  // durations can be 0.
  if (!v || !integer(*v, "eval_count", t.evalCount) || !integer(*v, "eval_duration", t.evalDuration) ||
      !integer(*v, "prompt_eval_count", t.promptEvalCount) ||
      !integer(*v, "prompt_eval_duration", t.promptEvalDuration))
    return std::nullopt;
  return t;
}

}  // namespace ai
