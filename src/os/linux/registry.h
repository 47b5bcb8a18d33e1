#pragma once
// Linux: the program's own registry values in one small JSON file.
#include <string>

#include "os/registry.h"

namespace os::lnx {

// The default file: registry.json in the program's config folder.
std::string defaultRegistryFile();

// Values live in {"HKCU\\<key path>": {"<value name>": "text"}}. HKLM keys are stored the
// same way and are the program's own values too: nothing here reaches a machine-wide
// store, and nothing needs root. Key paths and value names match without regard to
// ASCII case, as the registry's do. Every change re-reads the file under a lock file, so
// several objects and processes writing in turn lose nothing.
class FileRegistry final : public Registry {
 public:
  explicit FileRegistry(std::string file = defaultRegistryFile());

  std::optional<std::string> getString(RegRoot root, const std::string& path,
                                       const std::string& name) override;
  // Only JSON numbers that are non-negative integers; text that looks numeric is text.
  std::optional<uint64_t> getNumber(RegRoot root, const std::string& path,
                                    const std::string& name) override;
  bool setString(RegRoot root, const std::string& path, const std::string& name,
                 const std::string& value) override;
  void remove(RegRoot root, const std::string& path, const std::string& name) override;

  const std::string& file() const { return file_; }

 private:
  std::string file_;
};

}  // namespace os::lnx
