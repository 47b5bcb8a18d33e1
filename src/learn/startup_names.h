#pragma once
// The names the watch over the system's start-up works with: which processes it never
// measures or calms, how it shows an application, and which applications it calms.
#include <map>
#include <set>
#include <string>

#include "settings/settings.h"

namespace learn {

// The process-wide name tables the watch reads (keys are lower-case executable names).
struct StartupNames {
  const std::map<std::string, std::string>& aliases;      // grouped and known under another name
  const std::set<std::string>& protectedNames;            // never touched
  const std::map<std::string, std::string>& helperNames;  // background helpers, as users know them
};

// The lower-case name under which a process is known (after the aliases).
std::string startupAlias(const StartupNames& names, const std::string& lowerName);

// True for a process the watch never measures nor calms: a protected process, or a name
// holding a driver's, a security program's, a device tool's or this program's own word.
bool startupSkip(const StartupNames& names, const std::string& lowerName);

// The name shown for a process: its helper name, else the name without ".exe" (or ".EXE").
std::string friendlyStartupName(const StartupNames& names, const std::string& name);

// "45 s", "2 min", "1 min 1 s": whole seconds, rounded half up.
std::string fmtDuration(double seconds);

// The start-up applications to calm: seen busy in two start-ups or more, and not one the
// user boosted or picked. Lower-case name -> the name as seen.
std::map<std::string, std::string> knownStartupApps(const app::Settings& s,
                                                    const StartupNames& names);
// The same from the process-wide settings (taken under the settings lock).
std::map<std::string, std::string> knownStartupApps(const StartupNames& names);

}  // namespace learn
