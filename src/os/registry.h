#pragma once
// The program's few persisted values outside the settings file (widget position,
// update bookkeeping, start-up entry, graphics preference). On Windows the registry
// itself; on Linux a small key/value file with the same key paths and value names.
#include <cstdint>
#include <optional>
#include <string>

namespace os {

enum class RegRoot { CurrentUser, LocalMachine };

class Registry {
 public:
  virtual ~Registry() = default;
  // A text value (REG_SZ / REG_EXPAND_SZ, unexpanded); none when missing or of another type.
  virtual std::optional<std::string> getString(RegRoot root, const std::string& path,
                                               const std::string& name) = 0;
  // A number value (at least 4 bytes); none when missing or shorter.
  virtual std::optional<uint64_t> getNumber(RegRoot root, const std::string& path,
                                            const std::string& name) = 0;
  // Stores a text value, creating the key; true on success.
  virtual bool setString(RegRoot root, const std::string& path, const std::string& name,
                         const std::string& value) = 0;
  // Deletes a value; a missing key or value is not an error.
  virtual void remove(RegRoot root, const std::string& path, const std::string& name) = 0;
};

}  // namespace os
