#pragma once
// Small questions about this process and the machine.
#include <cstdint>
#include <string>

#include "os/system.h"

namespace os::win {

// The running executable's full path with links resolved; the unresolved path when
// resolving fails; empty when even that is unknown.
std::string exePath();

// The path a file's links lead to, without the "\\?\" prefix; empty when the file
// can't be opened or resolved.
std::string finalPath(const std::string& path);

// The full path of another process's executable, as the system names it; empty when
// the process can't be inspected.
std::string processImagePath(uint32_t pid);

// GetDriveTypeW of a root such as "E:\" (see os::DriveType); 0 for the empty text,
// without asking the system.
int driveType(const std::string& root);

// The volume label of a root such as "E:\"; empty when it can't be read.
std::string volumeLabel(const std::string& root);

// An environment variable's value; empty when it is unset or changes while read.
std::string envText(const wchar_t* name);

// Whether the path names an existing file (not a folder).
bool isFile(const std::string& path);

// Mains or battery, whether there is a battery and its charge; known is false (and
// percent -1) when the system could not be asked.
PowerStatus powerStatus();

}  // namespace os::win
