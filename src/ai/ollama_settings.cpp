/*
 * Converts OllamaSettings between three forms: the page's JSON, the six stored user environment
 * variables, and the environment list for a started Ollama. decodeOllamaSettings checks every
 * known key's type and range. settingsChanges writes the stored form and settingsFromValues reads
 * it back, though NUM_PARALLEL is written but never read. ollamaEnv builds a child environment
 * from the program's own.
 */
#include "ai/ollama_settings.h"

#include <cmath>

namespace ai {

namespace {

// Only ASCII letters change, so the result does not depend on the locale.
std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

bool startsIgnoringCase(const std::string& s, const std::string& prefix) {
  return s.size() >= prefix.size() && upper(s.substr(0, prefix.size())) == upper(prefix);
}

// An empty value passes and means Ollama's default. Upper-case letters are rejected, while "-1"
// and "30m" pass.
bool validKeepAlive(const std::string& k) {
  if (k.size() > 32) return false;
  for (char c : k)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '.' || c == '-')) return false;
  return true;
}

constexpr int kMaxContext = 1 << 20;

}  // namespace

void to_json(util::json& j, const OllamaSettings& s) {
  j = util::json{{"keepAlive", s.KeepAlive},         {"flashAttention", s.FlashAttention},
                 {"smallerCache", s.SmallerCache},   {"oneModel", s.OneModel},
                 {"contextLength", s.ContextLength}};
}

std::optional<OllamaSettings> decodeOllamaSettings(const util::json& v) {
  if (!v.is_object()) return std::nullopt;
  OllamaSettings s;
  for (const auto& [key, value] : v.items()) {
    if (key == "keepAlive") {
      if (!value.is_string()) return std::nullopt;
      s.KeepAlive = value.get<std::string>();
      if (!validKeepAlive(s.KeepAlive)) return std::nullopt;
    } else if (key == "flashAttention" || key == "smallerCache" || key == "oneModel") {
      if (!value.is_boolean()) return std::nullopt;
      bool b = value.get<bool>();
      (key == "flashAttention" ? s.FlashAttention : key == "smallerCache" ? s.SmallerCache : s.OneModel) = b;
    } else if (key == "contextLength") {
      // Unsigned values are checked as uint64_t so a huge one cannot turn negative. After the
      // check the value is at most 1048576, so the int cast keeps it. Example: 8192 passes; -1 or
      // 2000000 fails the whole decode.
      if (value.is_number_integer() || value.is_number_unsigned()) {
        if (value.is_number_unsigned() ? value.get<uint64_t>() > uint64_t(kMaxContext)
                                       : (value.get<int64_t>() < 0 || value.get<int64_t>() > kMaxContext))
          return std::nullopt;
        s.ContextLength = int(value.get<int64_t>());
      } else {
        return std::nullopt;  // 8192.5, 1e20, text, null
      }
    }
    // Other keys are not settings and are ignored.
  }
  return s;
}

std::vector<os::EnvChange> settingsChanges(const OllamaSettings& s) {
  // A nullopt change deletes the stored variable instead of setting it.
  auto setIf = [](bool on, std::string value) -> std::optional<std::string> {
    if (on) return value;
    return std::nullopt;
  };
  return {
      {"OLLAMA_KEEP_ALIVE", setIf(!s.KeepAlive.empty(), s.KeepAlive)},
      {"OLLAMA_FLASH_ATTENTION", setIf(s.FlashAttention || s.SmallerCache, "1")},
      {"OLLAMA_KV_CACHE_TYPE", setIf(s.SmallerCache, "q8_0")},
      {"OLLAMA_MAX_LOADED_MODELS", setIf(s.OneModel, "1")},
      {"OLLAMA_NUM_PARALLEL", setIf(s.OneModel, "1")},
      {"OLLAMA_CONTEXT_LENGTH", setIf(s.ContextLength > 0, std::to_string(s.ContextLength))},
  };
}

OllamaSettings settingsFromValues(
    const std::function<std::optional<std::string>(const std::string&)>& get) {
  OllamaSettings s;
  s.KeepAlive = get("OLLAMA_KEEP_ALIVE").value_or("");
  s.FlashAttention = get("OLLAMA_FLASH_ATTENTION").value_or("") == "1";
  // The cache type is compared without case. Any other stored type reads as false.
  s.SmallerCache = upper(get("OLLAMA_KV_CACHE_TYPE").value_or("")) == "Q8_0";
  s.OneModel = get("OLLAMA_MAX_LOADED_MODELS").value_or("") == "1";
  std::string ctx = get("OLLAMA_CONTEXT_LENGTH").value_or("");
  s.ContextLength = 0;
  // Digits only and at most 9 of them, so stoi cannot overflow int (999999999 is below 2^31).
  if (!ctx.empty() && ctx.size() <= 9 && ctx.find_first_not_of("0123456789") == std::string::npos)
    s.ContextLength = std::stoi(ctx);
  return s;
}

std::vector<std::string> ollamaEnv(const OllamaSettings& s, const std::vector<std::string>& own,
                                   const std::optional<std::string>& storedModels) {
  std::vector<std::string> env;
  // Every OLLAMA_ entry is dropped without regard to case, so stale inherited values cannot come
  // ahead of the settings.
  for (const auto& e : own)
    if (!startsIgnoringCase(e, "OLLAMA_")) env.push_back(e);
  if (!s.KeepAlive.empty()) env.push_back("OLLAMA_KEEP_ALIVE=" + s.KeepAlive);
  if (s.FlashAttention || s.SmallerCache) env.push_back("OLLAMA_FLASH_ATTENTION=1");
  if (s.SmallerCache) env.push_back("OLLAMA_KV_CACHE_TYPE=q8_0");
  if (s.OneModel) {
    env.push_back("OLLAMA_MAX_LOADED_MODELS=1");
    env.push_back("OLLAMA_NUM_PARALLEL=1");
  }
  if (s.ContextLength > 0) env.push_back("OLLAMA_CONTEXT_LENGTH=" + std::to_string(s.ContextLength));
  // The user's model folder, address and origins are added back after the settings. The stored
  // model folder comes after them, so it is the later entry.
  for (const auto& e : own)
    if (startsIgnoringCase(e, "OLLAMA_MODELS=") || startsIgnoringCase(e, "OLLAMA_HOST=") ||
        startsIgnoringCase(e, "OLLAMA_ORIGINS="))
      env.push_back(e);
  if (storedModels && !storedModels->empty()) env.push_back("OLLAMA_MODELS=" + *storedModels);
  return env;
}

}  // namespace ai
