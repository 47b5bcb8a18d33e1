#pragma once
// The user's own persistent environment variables, the ones every program the user starts
// later sees: HKCU\Environment on Windows, a file of the user's environment.d on Linux.
// Also this process's own environment and the user's home folder.
#include <optional>
#include <string>
#include <vector>

namespace os {

// One value to store, or to delete when `value` is none.
struct EnvChange {
  std::string name;
  std::optional<std::string> value;
};

class UserEnvironment {
 public:
  virtual ~UserEnvironment() = default;
  // The stored value as programs started now would see it (references to other variables
  // expanded where the system expands them); none when it is not set.
  virtual std::optional<std::string> get(const std::string& name) = 0;
  // Stores and deletes values in order. Deleting a missing value is not an error; a value
  // that cannot be written stays as it was. Never touches a value not named.
  virtual void write(const std::vector<EnvChange>& changes) = 0;
  // Tells running programs that the user environment changed (Windows' broadcast; nothing
  // on Linux, where sessions read environment.d when they start).
  virtual void announce() = 0;
  // This process's environment, "NAME=value" entries in their order.
  virtual std::vector<std::string> processEnvironment() = 0;
  // The user's home (profile) folder; empty when unknown.
  virtual std::string home() = 0;
};

}  // namespace os
