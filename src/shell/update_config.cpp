#include "shell/update_config.h"

#include <optional>

namespace shell {

namespace {
// Written once by main before any task starts, only read afterwards.
std::optional<UpdaterConfig>& chosen() {
  static std::optional<UpdaterConfig> c;
  return c;
}
}  // namespace

void chooseUpdaterConfig(const UpdaterConfig& config) { chosen() = config; }

const UpdaterConfig* chosenUpdaterConfig() { return chosen() ? &*chosen() : nullptr; }

}  // namespace shell
