/*
 * Sorts the pile's entries into vanished, still present and allowed, and drops the vanished from
 * pile and map. It then moves the allowed ones to the Recycle Bin in one call.
 */
#include "disk/pile_trash.h"

namespace disk {

PileOutcome trashPile(Collector& pile, Cleaner& cleaner,
                      const std::function<bool(const std::string&)>& exists,
                      const std::function<void(const std::vector<std::string>&)>& removeFromMap) {
  std::vector<std::string> vanished, taken, passed;
  int64_t bytes = 0;
  for (const Collected& c : pile.items()) {
    if (!exists(c.Path)) {
      vanished.push_back(c.Path);
      continue;
    }
    taken.push_back(c.Path);
    // Entries refused here stay in taken, so a successful move drops them from the pile without
    // moving them.
    if (!cleaner.canTrash(c.Path)) continue;
    passed.push_back(c.Path);
    bytes = addSizes(bytes, c.Size);
  }
  pile.drop(vanished);
  if (!vanished.empty()) removeFromMap(vanished);

  if (cleaner.moveToRecycleBin(passed)) {
    if (!passed.empty()) removeFromMap(passed);
    pile.drop(taken);
    return {true, int64_t(passed.size()), bytes};
  }
  std::vector<std::string> moved;
  // After a failed move, any passed path that is now gone is treated as moved.
  for (const std::string& p : passed)
    if (!exists(p)) moved.push_back(p);
  if (!moved.empty()) {
    removeFromMap(moved);
    pile.drop(moved);
  }
  return {false, 0, 0};
}

}  // namespace disk
