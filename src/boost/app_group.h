#pragma once
// One application: the processes that run one program, folded under one key, with their
// load and memory added up.
#include <cstdint>
#include <string>
#include <vector>

namespace boosting {

// An application works hard at or above either of these (processor % of the whole
// machine, graphics %); it rests below both of the idle figures.
inline constexpr double kBusyCPU = 12;
inline constexpr double kBusyGPU = 25;
inline constexpr double kIdleCPU = 4;
inline constexpr double kIdleGPU = 8;

struct AppGroup {
  std::string Key;            // lower-case executable name after the aliases, e.g. "ollama.exe"
  std::string Name;           // display name; empty until named
  std::string Path;           // the main process's program file; empty until named
  uint32_t MainPID = 0;       // the process that stands for the application
  std::vector<uint32_t> PIDs; // all members, in process-table order
  double CPU = 0;             // sum of the members' processor use, not capped
  double GPU = 0;             // sum of the members' graphics use, capped at 100
  uint64_t Memory = 0;        // sum of the members' memory, bytes
  uint64_t VRAM = 0;          // sum of the members' video memory, bytes
  int64_t Created = 0;        // creation time of the main process; 0 when chosen without a name match

  bool Busy() const { return CPU >= kBusyCPU || GPU >= kBusyGPU; }
  bool Idle() const { return CPU < kIdleCPU && GPU < kIdleGPU; }
};

}  // namespace boosting
