/*
 * Reports start-up as on only when the current user's Run value exists and holds text.
 */
#include "app/start_entry.h"

namespace app {

bool startWithSystemOn(os::Registry* registry) {
  if (registry == nullptr) return false;
  auto entry = registry->getString(os::RegRoot::CurrentUser, kRunKey, kRunValue);
  return entry && !entry->empty();
}

}  // namespace app
