#include "learn/routines_seam.h"

namespace learn {

// Seam for the routines feature: it replaces both bodies when it is built.
void routineRecordBoost(const util::Clock&, const std::string&, const std::string&) {}

bool routineInWindow(const util::Clock&, const std::string&) { return false; }

}  // namespace learn
