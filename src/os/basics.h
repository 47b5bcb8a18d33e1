#pragma once
// Small operating-system facts and facilities that keep no state.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace os {

// Fills buf with bytes from the system's cryptographically secure source.
bool secureRandom(void* buf, size_t n);

// The folders the program's data lives in, before "Quorvane" is joined on:
// roaming (settings) and local (browser profiles). Both honour the environment.
std::string roamingDataBase();
std::string localDataBase();

// Writes bytes to a file, flushing them to the disk before returning true.
bool writeFileSynced(const std::string& path, std::string_view bytes);
// Renames from over to, replacing to.
bool replaceFile(const std::string& from, const std::string& to);

// Writes bytes to a new file at path that only this user may read and write, flushed to
// the disk before returning true. Whatever stood at path (an old file with another mode,
// a link planted there) is removed first and never written through. On failure nothing
// is left at path.
bool writeFreshFile(const std::string& path, std::string_view bytes);

// Replaces file with bytes in one step: writeFreshFile to temp (next to file), then
// replaceFile over it. False when any step failed; file then stays as it was and temp
// is removed. betweenSteps, when set, runs after the write and before the replacement.
bool replaceFileContents(const std::string& file, const std::string& temp, std::string_view bytes,
                         const std::function<void()>& betweenSteps = {});

// Nouns that differ between the platforms' texts.
struct Terms {
  const char* system;        // "Windows"
  const char* recycleBin;    // "Recycle Bin"
  const char* fileExplorer;  // "File Explorer"
  const char* firewall;      // "Windows Firewall"
  const char* startMenu;     // "the Start menu": where the user starts programs
  const char* helpers;       // "OneDrive, Widgets, Phone Link": background helpers, by example
};
const Terms& terms();

// The arguments after the program name, as UTF-8 (Windows reads its wide command line).
std::vector<std::string> commandLineArgs(int argc, char** argv);

// Prepares the process before any task starts (Windows: per-monitor DPI awareness;
// Linux: quit signals are taken by the control task rather than ending the process, and
// the open-files limit is raised as far as the system allows).
void prepareProcess();

// "windows" or "linux".
const char* platformName();

// Whether the program may start a copy of itself with administrator rights in place of
// itself. Windows asks the user and the copy runs in the same profile; on Linux an
// elevated copy would run as root, with root's profile and runtime folder, so it could
// neither find nor replace the user's copy.
bool canRestartElevated();

}  // namespace os
