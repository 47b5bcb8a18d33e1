#pragma once
// Small operating-system facts and facilities that keep no state.
#include <cstddef>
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
// Linux: quit signals are taken by the control task rather than ending the process).
void prepareProcess();

// "windows" or "linux".
const char* platformName();

// Whether the program may start a copy of itself with administrator rights in place of
// itself. Windows asks the user and the copy runs in the same profile; on Linux an
// elevated copy would run as root, with root's profile and runtime folder, so it could
// neither find nor replace the user's copy.
bool canRestartElevated();

}  // namespace os
