#pragma once
// Taking the program out of a release archive (ZIP). An entry's name only chooses which
// bytes are the program: it never becomes a path.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace shell {

inline constexpr uint64_t kProgramMinBytes = 1u << 20;    // 1 MiB
inline constexpr uint64_t kProgramMaxBytes = 100u << 20;  // 100 MiB

enum class ArchiveResult {
  ok,
  unreadable,   // not a ZIP archive, or its directory is damaged
  noProgram,    // no entry with the program's name
  wrongSize,    // under 1 MiB or over 100 MiB, or not the size its header gives
  damaged,      // the data doesn't inflate or its CRC is wrong
  writeFailed,  // the writer refused the bytes
};

// Finds the last entry whose base name (after the last "/" or "\") equals programName
// in any case, and hands its bytes to write piece by piece. The entry must be 1 MiB to
// 100 MiB long and its CRC right; write may already have had bytes when the result is
// not ok.
ArchiveResult extractProgram(const std::string& zipPath, std::string_view programName,
                             const std::function<bool(const char* data, size_t n)>& write);

}  // namespace shell
