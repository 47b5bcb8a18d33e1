#pragma once
// Every persisted setting and learned table in one record, as written to
// "settings.json". Field order here is the key order of the file.
//
// std::optional marks the tables and lists that may never have been created: they are
// written as null (or left out, where noted) and stay none until a caller makes them.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "util/clock.h"

namespace app {

// Today's boost figures ("stats").
struct DayStats {
  std::string Day;          // "day": local date, year-month-day
  int Boosts = 0;           // "boosts"
  double BoostSeconds = 0;  // "boostSeconds"
  int AppsCalmed = 0;       // "appsCalmed"
  double MemoryFreed = 0;   // "memoryFreedGB"

  bool operator==(const DayStats&) const = default;
};

// A firewall block rule the program made ("blocked" entries).
struct BlockRule {
  std::string Name;     // "name": the rule's name, also the key to delete it
  std::string Label;    // "label": what the page shows
  std::string Program;  // "program": executable path of an application rule
  std::string IP;       // "ip": address of a server rule

  bool operator==(const BlockRule&) const = default;
};

// One drive's last measured speeds, kept under the drive's serial ("speedResults").
struct SpeedResult {
  double WriteMBs = 0;  // "writeMBs", MiB a second
  double ReadMBs = 0;   // "readMBs", MiB a second
  util::WallTime Date;  // "date", written as an RFC 3339 date-time

  bool operator==(const SpeedResult&) const = default;
};

// Per-application overrides of the global settings ("prefs"). An absent bool means
// the global setting applies.
struct AppPrefs {
  std::optional<bool> PowerMode;     // "powerMode"
  std::optional<bool> KeepAwake;     // "keepAwake"
  std::optional<bool> PauseHelpers;  // "pauseHelpers"
  std::optional<bool> AutoOff;       // "autoOff"
  double HeatLimit = 0;              // "heatLimit", degrees Celsius, 0 = none
  std::string Workload;              // "workload": "cpu", "gpu", "both" or empty

  // Nothing overridden; such prefs are never kept.
  bool empty() const {
    return !PowerMode && !KeepAwake && !PauseHelpers && !AutoOff && HeatLimit == 0 &&
           Workload.empty();
  }

  bool operator==(const AppPrefs&) const = default;
};

// What Autopilot learned about one application ("learned" entries).
struct Learned {
  std::string Name;               // "name"
  int Boosts = 0;                 // "boosts"
  int Manual = 0;                 // "manual"
  int Skipped = 0;                // "skipped"
  double Seconds = 0;             // "seconds"
  int CPU = 0;                    // "cpu"
  int GPU = 0;                    // "gpu"
  int Both = 0;                   // "both"
  double PeakCPU = 0;             // "peakCPU"
  double PeakGPU = 0;             // "peakGPU"
  std::array<int, 24> Hours{};    // "hours": boosts started per local hour
  std::string LastUsed;           // "lastUsed": year-month-day
  int Picked = 0;                 // "picked", left out when 0
  std::optional<AppPrefs> Prefs;  // "prefs", left out when none
  std::string key;                // not stored: the map key, for working copies

  bool operator==(const Learned&) const = default;
};

// Routine learning data ("routines"). The maps are none until the store is changed.
struct RoutineStore {
  using DateValues = std::map<std::string, int>;  // date -> hour, or date -> count

  int64_t Started = 0;                                                // "started"
  std::optional<std::map<std::string, DateValues>> BoostDays;         // "boostDays"
  std::optional<std::map<std::string, std::string>> BoostNames;       // "boostNames"
  std::optional<std::map<std::string, DateValues>> ModelDays;         // "modelDays"
  std::optional<std::map<std::string, std::vector<int64_t>>> Cleans;  // "cleans"
  int64_t LastClean = 0;                                              // "lastClean"
  std::optional<std::map<std::string, bool>> Decisions;               // "decisions"
  std::optional<std::map<std::string, DateValues>> NetPeak;           // "netPeak"
  std::optional<std::map<std::string, std::string>> NetNames;         // "netNames"
  std::optional<std::map<std::string, std::string>> NetAlerted;       // "netAlerted"
  std::optional<std::map<std::string, std::string>> Done;             // "done"

  bool operator==(const RoutineStore&) const = default;
};

// An application seen busy during start-ups ("startupApps" entries).
struct StartupApp {
  std::string Name;   // "name"
  int Seen = 0;       // "seen"
  double CPUSec = 0;  // "cpuSec"

  bool operator==(const StartupApp&) const = default;
};

// One watched start-up ("restarts" entries).
struct RestartRecord {
  std::string Date;                                // "date"
  double ReadySec = 0;                             // "readySec"
  std::optional<std::vector<std::string>> Calmed;  // "calmed"
  std::optional<std::vector<std::string>> Busy;    // "busy"

  bool operator==(const RestartRecord&) const = default;
};

inline constexpr const char* kDefaultIPInfoURL = "https://ipinfo.io";

// Whether text is an http:// or https:// address with a host (letter case of the scheme
// ignored); anything else in "ipInfoURL" loads as the default.
bool isWebAddress(const std::string& text);

struct Settings {
  bool Autopilot = true;                                         // "autopilot"
  bool AutoUpdateOff = false;                                    // "autoUpdateOff"
  bool AutoOff = true;                                           // "autoOff"
  bool PauseHelpers = true;                                      // "pauseHelpers"
  bool KeepAwake = true;                                         // "keepAwake"
  bool PowerMode = true;                                         // "powerMode"
  bool GPUPreference = true;                                     // "gpuPreference"
  double HeatLimitC = 95;                                        // "heatLimitC", 70..105
  bool MatchWallpaper = true;                                    // "matchWallpaper"
  bool WidgetOn = false;                                         // "widgetOn"
  bool NetAlerts = true;                                         // "netAlerts"
  std::map<std::string, bool> KnownNetApps;                      // "knownNetApps"
  std::optional<std::vector<BlockRule>> Blocked;                 // "blocked"
  std::map<std::string, SpeedResult> SpeedResults;               // "speedResults"
  std::string LastOllamaModel;                                   // "lastOllamaModel"
  bool OllamaTuned = false;                                      // "ollamaTuned"
  bool OllamaManual = false;                                     // "ollamaManual"
  std::map<std::string, bool> GPUPrefSet;                        // "gpuPrefSet"
  bool FirstRunDone = false;                                     // "firstRunDone"
  std::string PowerRestore;                                      // "powerRestore"
  std::string PlanRestore;                                       // "planRestore"
  DayStats Stats;                                                // "stats"
  std::optional<std::map<std::string, app::Learned>> Learned;    // "learned"
  bool LearnRestarts = true;                                     // "learnRestarts"
  std::optional<std::map<std::string, StartupApp>> StartupApps;  // "startupApps"
  std::optional<std::vector<RestartRecord>> Restarts;            // "restarts"
  int RestartCount = 0;                                          // "restartCount"
  int64_t LastBoot = 0;                                          // "lastBoot", Unix seconds
  // The IP-information service's base address; http(s) only, set in the file alone.
  std::string IPInfoURL = kDefaultIPInfoURL;                     // "ipInfoURL"
  std::optional<RoutineStore> Routines;                          // "routines", left out while none

  bool operator==(const Settings&) const = default;
};

// The heat limit a loaded file must respect, and what replaces a value outside it.
inline constexpr double kHeatLimitMinC = 70;
inline constexpr double kHeatLimitMaxC = 105;
inline constexpr double kHeatLimitDefaultC = 95;

}  // namespace app
