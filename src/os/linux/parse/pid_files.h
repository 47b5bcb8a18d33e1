#pragma once
// The per-process files under /proc/PID that one pass over the process table reads.
#include <cstdint>
#include <optional>
#include <string_view>

namespace os::lnx {

struct PidStat {
  uint32_t pid = 0;
  std::string_view comm;  // points into the parsed text
  char state = 0;
  uint32_t ppid = 0;
  uint32_t flags = 0;
  uint64_t faults = 0;  // minor + major page faults
  uint64_t utimeTicks = 0;
  uint64_t stimeTicks = 0;
  uint32_t threads = 0;
  uint64_t startTicks = 0;  // clock ticks after boot
  uint64_t rssPages = 0;
};

// The kernel marks its own threads with this flag; they are not programs.
constexpr uint32_t kKernelThreadFlag = 0x00200000;

// "pid (comm) state ppid ...". The name may hold blanks and parentheses, so it ends at
// the last ')' of the text. False on anything truncated or malformed.
bool parsePidStat(std::string_view text, PidStat& out);

struct PidStatm {
  uint64_t sizePages = 0;
  uint64_t residentPages = 0;
  uint64_t sharedPages = 0;  // resident pages backed by files or shared memory
  uint64_t dataPages = 0;    // private writable mappings and stack
};

bool parsePidStatm(std::string_view text, PidStatm& out);

struct PidIo {
  uint64_t rchar = 0;  // bytes passed to read-like calls, whatever the device
  uint64_t wchar = 0;
};

// False when neither rchar nor wchar is present.
bool parsePidIo(std::string_view text, PidIo& out);

// The real user id from the "Uid:" line of /proc/PID/status.
std::optional<uint32_t> parseStatusUid(std::string_view text);

// The session a user id stands for: 0 for root and system accounts (below 1000, and
// "nobody"), else the uid itself.
uint32_t sessionOfUid(uint32_t uid);

// The target of /proc/PID/exe without the " (deleted)" the kernel appends once the file
// was replaced or removed.
std::string_view exePathFromLink(std::string_view link);

// The part after the last '/', trailing slashes ignored ("/a/b/" -> "b", "/" -> "").
std::string_view baseName(std::string_view path);

}  // namespace os::lnx
