#pragma once
// What the Ollama client needs from the platform, with quiet stand-ins where a platform
// (a test's, or a build without them) offers none: no HTTP (every request fails), an empty
// user environment, no Ollama programs.
#include <memory>
#include <string>

#include "ai/ollama.h"
#include "boost/name_tables.h"
#include "os/platform.h"

namespace ai {

class OllamaParts {
 public:
  explicit OllamaParts(os::Platform& platform);
  os::HttpClient& http() { return *http_; }
  os::UserEnvironment& environment() { return *env_; }
  os::OllamaPrograms& programs() { return *programs_; }

 private:
  std::unique_ptr<os::HttpClient> ownHttp_;
  std::unique_ptr<os::UserEnvironment> ownEnv_;
  std::unique_ptr<os::OllamaPrograms> ownPrograms_;
  os::HttpClient* http_;
  os::UserEnvironment* env_;
  os::OllamaPrograms* programs_;
};

// The key of the application group Ollama's processes gather under ("ollama.exe" with
// Windows' names, "ollama" with Linux's).
std::string ollamaKey(const boosting::NameTables& names);

}  // namespace ai
