#pragma once

namespace monitor {

// Bytes per second read from and written to one drive.
struct DriveRate {
  double Read = 0;
  double Write = 0;
};

}  // namespace monitor
