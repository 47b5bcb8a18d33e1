#pragma once
// The space map's progress as the Disk tab shows it.
#include <cstdint>
#include <string>

namespace disk {

struct ScanState {
  bool Scanning = false;
  std::string Root;     // the last scan asked for, also while it runs and after a stop
  int64_t Files = 0;
  int64_t Bytes = 0;
  std::string Current;  // the folder whose listing began most recently
  double Seconds = 0;
  int64_t Denied = 0;   // folders that could not be listed
  bool HasMap = false;
};

}  // namespace disk
