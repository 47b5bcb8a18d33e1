#pragma once
// Ollama's speed settings: as the user sees them, as stored user environment values, and
// as the environment a restarted Ollama gets.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "os/user_environment.h"
#include "util/json.h"

namespace ai {

struct OllamaSettings {
  std::string KeepAlive;  // Ollama's duration syntax ("30m", "-1"); empty = Ollama's default
  bool FlashAttention = false;
  bool SmallerCache = false;  // 8-bit key/value cache (implies flash attention)
  bool OneModel = false;      // one model loaded, one request at a time
  int ContextLength = 0;      // 0 = Ollama's default

  bool operator==(const OllamaSettings&) const = default;
};
void to_json(util::json& j, const OllamaSettings& s);

// The settings from the page: every key optional, each present one of its exact type
// ("contextLength" a whole number from 0 to 1048576; "keepAlive" empty or up to 32 of
// digits, lower-case letters, "." and "-"). None for anything else, including a value that
// is not an object.
std::optional<OllamaSettings> decodeOllamaSettings(const util::json& v);

// The six stored values, set or deleted, in their fixed order.
std::vector<os::EnvChange> settingsChanges(const OllamaSettings& s);
// The settings read back from stored values (a lookup of the stored value by name).
OllamaSettings settingsFromValues(const std::function<std::optional<std::string>(const std::string&)>& get);

// The environment of a restarted Ollama: the program's own environment without its
// "OLLAMA_" entries, the settings, then the user's model folder, address and origins
// carried over, then the stored model folder. Later entries win.
std::vector<std::string> ollamaEnv(const OllamaSettings& s, const std::vector<std::string>& own,
                                   const std::optional<std::string>& storedModels);

}  // namespace ai
