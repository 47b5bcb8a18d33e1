#pragma once
// The process table and the details of a process's program file, as the system gives
// them; no caching here (the monitor caches).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "os/processes.h"

namespace os::win {

// Every process from one NtQuerySystemInformation call (grown as the system asks);
// false and out empty when the table can't be read.
bool readProcessTable(std::vector<procRaw>& out);

// The full path of the process's program file; empty when the process can't be opened
// or queried, or when createTime is not -1 and the process was created at another time
// (its pid went to a new process).
std::string processPathIfCreated(uint32_t pid, int64_t createTime);

// One string of the program file's version resource ("FileDescription"); empty when
// the file has none.
std::string versionString(const std::string& path, const std::string& field);

// The program's first icon at 64 x 64 as PNG bytes; none when it has no usable one.
std::optional<std::string> iconPNG(const std::string& path);

}  // namespace os::win
