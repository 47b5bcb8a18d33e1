#pragma once
// The Recycle Bin (Windows) or the Trash (Linux): moving the user's chosen items into it,
// its figures over every drive, emptying it, and the places that must never go into it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace os {

struct TrashFigures {
  int64_t bytes = 0;
  int64_t items = 0;
};

// What the system itself needs, as this system names it. A path is protected when it is
// one of `selves`, lies in (or is) one of `trees`, ends in one of `fileNames`, or is at
// most `shortest` characters long.
struct ProtectedPlaces {
  std::vector<std::string> trees;      // with everything under them
  std::vector<std::string> selves;     // only these themselves (home, mount points ...)
  std::vector<std::string> fileNames;  // in any folder
  size_t shortest = 0;
};

class Trash {
 public:
  virtual ~Trash() = default;
  // Moves every path into the trash in one operation, never deleting instead. True when
  // all of them moved; items that did move stay moved when it fails.
  virtual bool moveToTrash(const std::vector<std::string>& paths) = 0;
  // The size and number of items over all of the user's trashes; zero when unknown.
  virtual TrashFigures figures() = 0;
  // Empties all of the user's trashes for good, without asking. True when it worked.
  virtual bool empty() = 0;
  virtual ProtectedPlaces protectedPlaces() = 0;
  // path with the links of its parent folders resolved; none when its parent does not
  // exist. The last component itself is kept as it is (a link stays the link).
  virtual std::optional<std::string> resolveParent(const std::string& path) = 0;
};

}  // namespace os
