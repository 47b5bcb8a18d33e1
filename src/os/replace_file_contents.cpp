// Replacing a file's contents in one step, written once for both platforms over their
// fresh-file writer and their rename.
#include <cstdio>

#include "os/basics.h"

namespace os {

bool replaceFileContents(const std::string& file, const std::string& temp, std::string_view bytes,
                         const std::function<void()>& betweenSteps) {
  if (!writeFreshFile(temp, bytes)) return false;
  if (betweenSteps) betweenSteps();
  if (replaceFile(temp, file)) return true;
  std::remove(temp.c_str());
  return false;
}

}  // namespace os
