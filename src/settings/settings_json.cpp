#include "settings/settings_json.h"

#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>

#include "util/rfc3339.h"

namespace app {

namespace {

using OJ = util::ordered_json;
using J = util::json;

// ---- encoding ----------------------------------------------------------------------
// One overload per kind of value; the records list their keys in field order.

OJ enc(const DayStats& v);
OJ enc(const BlockRule& v);
OJ enc(const SpeedResult& v);
OJ enc(const AppPrefs& v);
OJ enc(const Learned& v);
OJ enc(const RoutineStore& v);
OJ enc(const StartupApp& v);
OJ enc(const RestartRecord& v);

template <class T>
requires std::is_arithmetic_v<T> || std::is_same_v<T, std::string> OJ enc(const T& v) {
  return OJ(v);
}

OJ enc(const util::WallTime& t) { return util::rfc3339Text(t); }

template <class T, size_t N>
OJ enc(const std::array<T, N>& v) {
  OJ out = OJ::array();
  for (const auto& e : v) out.push_back(enc(e));
  return out;
}

template <class T>
OJ enc(const std::vector<T>& v) {
  OJ out = OJ::array();
  for (const auto& e : v) out.push_back(enc(e));
  return out;
}

// std::map iterates in key order, so the object's keys come out sorted. Its keys are
// unique, so each member is appended as it comes: inserting by key would search the
// ordered object from the start every time, which grows with the square of the table.
template <class T>
OJ enc(const std::map<std::string, T>& v) {
  OJ out = OJ::object();
  auto& members = static_cast<OJ::object_t::Container&>(out.get_ref<OJ::object_t&>());
  members.reserve(v.size());
  for (const auto& [k, e] : v) members.emplace_back(k, enc(e));
  return out;
}

template <class T>
OJ enc(const std::optional<T>& v) {
  return v ? enc(*v) : OJ(nullptr);
}

OJ enc(const DayStats& v) {
  OJ o = OJ::object();
  o["day"] = v.Day;
  o["boosts"] = v.Boosts;
  o["boostSeconds"] = v.BoostSeconds;
  o["appsCalmed"] = v.AppsCalmed;
  o["memoryFreedGB"] = v.MemoryFreed;
  return o;
}

OJ enc(const BlockRule& v) {
  OJ o = OJ::object();
  o["name"] = v.Name;
  o["label"] = v.Label;
  o["program"] = v.Program;
  o["ip"] = v.IP;
  return o;
}

OJ enc(const SpeedResult& v) {
  OJ o = OJ::object();
  o["writeMBs"] = v.WriteMBs;
  o["readMBs"] = v.ReadMBs;
  o["date"] = enc(v.Date);
  return o;
}

// Only what is set is written.
OJ enc(const AppPrefs& v) {
  OJ o = OJ::object();
  if (v.PowerMode) o["powerMode"] = *v.PowerMode;
  if (v.KeepAwake) o["keepAwake"] = *v.KeepAwake;
  if (v.PauseHelpers) o["pauseHelpers"] = *v.PauseHelpers;
  if (v.AutoOff) o["autoOff"] = *v.AutoOff;
  if (v.HeatLimit != 0) o["heatLimit"] = v.HeatLimit;
  if (!v.Workload.empty()) o["workload"] = v.Workload;
  return o;
}

OJ enc(const Learned& v) {
  OJ o = OJ::object();
  o["name"] = v.Name;
  o["boosts"] = v.Boosts;
  o["manual"] = v.Manual;
  o["skipped"] = v.Skipped;
  o["seconds"] = v.Seconds;
  o["cpu"] = v.CPU;
  o["gpu"] = v.GPU;
  o["both"] = v.Both;
  o["peakCPU"] = v.PeakCPU;
  o["peakGPU"] = v.PeakGPU;
  o["hours"] = enc(v.Hours);
  o["lastUsed"] = v.LastUsed;
  if (v.Picked != 0) o["picked"] = v.Picked;
  if (v.Prefs && !v.Prefs->empty()) o["prefs"] = enc(*v.Prefs);
  return o;
}

OJ enc(const RoutineStore& v) {
  OJ o = OJ::object();
  o["started"] = v.Started;
  o["boostDays"] = enc(v.BoostDays);
  o["boostNames"] = enc(v.BoostNames);
  o["modelDays"] = enc(v.ModelDays);
  o["cleans"] = enc(v.Cleans);
  o["lastClean"] = v.LastClean;
  o["decisions"] = enc(v.Decisions);
  o["netPeak"] = enc(v.NetPeak);
  o["netNames"] = enc(v.NetNames);
  o["netAlerted"] = enc(v.NetAlerted);
  o["done"] = enc(v.Done);
  return o;
}

OJ enc(const StartupApp& v) {
  OJ o = OJ::object();
  o["name"] = v.Name;
  o["seen"] = v.Seen;
  o["cpuSec"] = v.CPUSec;
  return o;
}

OJ enc(const RestartRecord& v) {
  OJ o = OJ::object();
  o["date"] = v.Date;
  o["readySec"] = v.ReadySec;
  o["calmed"] = enc(v.Calmed);
  o["busy"] = enc(v.Busy);
  return o;
}

// ---- decoding ----------------------------------------------------------------------
// dec(value, out) reads value into out and returns true, or returns false and leaves out
// untouched when value has the wrong type. JSON null is a wrong type for everything but
// an optional, which it makes none. Records are read over their current values, so keys
// missing from the file keep them.

bool dec(const J& v, DayStats& out);
bool dec(const J& v, BlockRule& out);
bool dec(const J& v, SpeedResult& out);
bool dec(const J& v, AppPrefs& out);
bool dec(const J& v, Learned& out);
bool dec(const J& v, RoutineStore& out);
bool dec(const J& v, StartupApp& out);
bool dec(const J& v, RestartRecord& out);

bool dec(const J& v, bool& out) {
  if (!v.is_boolean()) return false;
  out = v.get<bool>();
  return true;
}

// Integer fields take only integral JSON numbers that fit the field.
template <class I>
requires std::is_integral_v<I> &&(!std::is_same_v<I, bool>)bool dec(const J& v, I& out) {
  using Lim = std::numeric_limits<I>;
  if (v.is_number_unsigned()) {
    auto u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(Lim::max())) return false;
    out = static_cast<I>(u);
    return true;
  }
  if (v.is_number_integer()) {
    auto i = v.get<int64_t>();
    if (i < static_cast<int64_t>(Lim::min()) || i > static_cast<int64_t>(Lim::max())) return false;
    out = static_cast<I>(i);
    return true;
  }
  return false;
}

bool dec(const J& v, double& out) {
  if (!v.is_number()) return false;
  double d = v.get<double>();
  if (!std::isfinite(d)) return false;
  out = d;
  return true;
}

bool dec(const J& v, std::string& out) {
  if (!v.is_string()) return false;
  out = v.get<std::string>();
  return true;
}

bool dec(const J& v, util::WallTime& out) {
  if (!v.is_string()) return false;
  auto t = util::parseRfc3339(v.get_ref<const std::string&>());
  if (!t) return false;
  out = *t;
  return true;
}

// Each element is read on its own; elements past the end of a short array are 0.
template <class T, size_t N>
bool dec(const J& v, std::array<T, N>& out) {
  if (!v.is_array()) return false;
  std::array<T, N> got{};
  for (size_t i = 0; i < N && i < v.size(); ++i) dec(v[i], got[i]);
  out = got;
  return true;
}

// Wrong-typed elements and entries are dropped; the rest are kept.
template <class T>
bool dec(const J& v, std::vector<T>& out) {
  if (!v.is_array()) return false;
  std::vector<T> got;
  got.reserve(v.size());
  for (const auto& e : v) {
    T x{};
    if (dec(e, x)) got.push_back(std::move(x));
  }
  out = std::move(got);
  return true;
}

template <class T>
bool dec(const J& v, std::map<std::string, T>& out) {
  if (!v.is_object()) return false;
  std::map<std::string, T> got;
  for (const auto& [k, e] : v.items()) {
    T x{};
    if (dec(e, x)) got.emplace(k, std::move(x));
  }
  out = std::move(got);
  return true;
}

template <class T>
bool dec(const J& v, std::optional<T>& out) {
  if (v.is_null()) {
    out.reset();
    return true;
  }
  T x{};
  if (!dec(v, x)) return false;
  out = std::move(x);
  return true;
}

// A key of a record: absent keeps the current value, and so does a wrong type.
template <class T>
void field(const J& obj, const char* key, T& out) {
  auto it = obj.find(key);
  if (it != obj.end()) dec(*it, out);
}

bool dec(const J& v, DayStats& out) {
  if (!v.is_object()) return false;
  field(v, "day", out.Day);
  field(v, "boosts", out.Boosts);
  field(v, "boostSeconds", out.BoostSeconds);
  field(v, "appsCalmed", out.AppsCalmed);
  field(v, "memoryFreedGB", out.MemoryFreed);
  return true;
}

bool dec(const J& v, BlockRule& out) {
  if (!v.is_object()) return false;
  field(v, "name", out.Name);
  field(v, "label", out.Label);
  field(v, "program", out.Program);
  field(v, "ip", out.IP);
  return true;
}

bool dec(const J& v, SpeedResult& out) {
  if (!v.is_object()) return false;
  field(v, "writeMBs", out.WriteMBs);
  field(v, "readMBs", out.ReadMBs);
  field(v, "date", out.Date);
  return true;
}

bool dec(const J& v, AppPrefs& out) {
  if (!v.is_object()) return false;
  field(v, "powerMode", out.PowerMode);
  field(v, "keepAwake", out.KeepAwake);
  field(v, "pauseHelpers", out.PauseHelpers);
  field(v, "autoOff", out.AutoOff);
  field(v, "heatLimit", out.HeatLimit);
  field(v, "workload", out.Workload);
  return true;
}

bool dec(const J& v, Learned& out) {
  if (!v.is_object()) return false;
  field(v, "name", out.Name);
  field(v, "boosts", out.Boosts);
  field(v, "manual", out.Manual);
  field(v, "skipped", out.Skipped);
  field(v, "seconds", out.Seconds);
  field(v, "cpu", out.CPU);
  field(v, "gpu", out.GPU);
  field(v, "both", out.Both);
  field(v, "peakCPU", out.PeakCPU);
  field(v, "peakGPU", out.PeakGPU);
  field(v, "hours", out.Hours);
  field(v, "lastUsed", out.LastUsed);
  field(v, "picked", out.Picked);
  field(v, "prefs", out.Prefs);
  // Prefs that override nothing are never kept.
  if (out.Prefs && out.Prefs->empty()) out.Prefs.reset();
  return true;
}

bool dec(const J& v, RoutineStore& out) {
  if (!v.is_object()) return false;
  field(v, "started", out.Started);
  field(v, "boostDays", out.BoostDays);
  field(v, "boostNames", out.BoostNames);
  field(v, "modelDays", out.ModelDays);
  field(v, "cleans", out.Cleans);
  field(v, "lastClean", out.LastClean);
  field(v, "decisions", out.Decisions);
  field(v, "netPeak", out.NetPeak);
  field(v, "netNames", out.NetNames);
  field(v, "netAlerted", out.NetAlerted);
  field(v, "done", out.Done);
  return true;
}

bool dec(const J& v, StartupApp& out) {
  if (!v.is_object()) return false;
  field(v, "name", out.Name);
  field(v, "seen", out.Seen);
  field(v, "cpuSec", out.CPUSec);
  return true;
}

bool dec(const J& v, RestartRecord& out) {
  if (!v.is_object()) return false;
  field(v, "date", out.Date);
  field(v, "readySec", out.ReadySec);
  field(v, "calmed", out.Calmed);
  field(v, "busy", out.Busy);
  return true;
}

void decodeSettings(const J& v, Settings& s) {
  field(v, "autopilot", s.Autopilot);
  field(v, "autoUpdateOff", s.AutoUpdateOff);
  field(v, "autoOff", s.AutoOff);
  field(v, "pauseHelpers", s.PauseHelpers);
  field(v, "keepAwake", s.KeepAwake);
  field(v, "powerMode", s.PowerMode);
  field(v, "gpuPreference", s.GPUPreference);
  field(v, "heatLimitC", s.HeatLimitC);
  field(v, "matchWallpaper", s.MatchWallpaper);
  field(v, "widgetOn", s.WidgetOn);
  field(v, "netAlerts", s.NetAlerts);
  field(v, "knownNetApps", s.KnownNetApps);
  field(v, "blocked", s.Blocked);
  field(v, "speedResults", s.SpeedResults);
  field(v, "lastOllamaModel", s.LastOllamaModel);
  field(v, "ollamaTuned", s.OllamaTuned);
  field(v, "ollamaManual", s.OllamaManual);
  field(v, "gpuPrefSet", s.GPUPrefSet);
  field(v, "firstRunDone", s.FirstRunDone);
  field(v, "powerRestore", s.PowerRestore);
  field(v, "planRestore", s.PlanRestore);
  field(v, "stats", s.Stats);
  field(v, "learned", s.Learned);
  field(v, "learnRestarts", s.LearnRestarts);
  field(v, "startupApps", s.StartupApps);
  field(v, "restarts", s.Restarts);
  field(v, "restartCount", s.RestartCount);
  field(v, "lastBoot", s.LastBoot);
  field(v, "routines", s.Routines);
}

// Parses JSON text; none when it is malformed or nested beyond the limit.
std::optional<J> parseBounded(std::string_view text) {
  J v = util::parseJsonBounded(text, kMaxSettingsJsonDepth);
  if (v.is_discarded()) return std::nullopt;
  return v;
}

}  // namespace

util::ordered_json toJson(const Settings& s) {
  try {
    OJ o = OJ::object();
    o["autopilot"] = s.Autopilot;
    o["autoUpdateOff"] = s.AutoUpdateOff;
    o["autoOff"] = s.AutoOff;
    o["pauseHelpers"] = s.PauseHelpers;
    o["keepAwake"] = s.KeepAwake;
    o["powerMode"] = s.PowerMode;
    o["gpuPreference"] = s.GPUPreference;
    o["heatLimitC"] = s.HeatLimitC;
    o["matchWallpaper"] = s.MatchWallpaper;
    o["widgetOn"] = s.WidgetOn;
    o["netAlerts"] = s.NetAlerts;
    o["knownNetApps"] = enc(s.KnownNetApps);
    o["blocked"] = enc(s.Blocked);
    o["speedResults"] = enc(s.SpeedResults);
    o["lastOllamaModel"] = s.LastOllamaModel;
    o["ollamaTuned"] = s.OllamaTuned;
    o["ollamaManual"] = s.OllamaManual;
    o["gpuPrefSet"] = enc(s.GPUPrefSet);
    o["firstRunDone"] = s.FirstRunDone;
    o["powerRestore"] = s.PowerRestore;
    o["planRestore"] = s.PlanRestore;
    o["stats"] = enc(s.Stats);
    o["learned"] = enc(s.Learned);
    o["learnRestarts"] = s.LearnRestarts;
    o["startupApps"] = enc(s.StartupApps);
    o["restarts"] = enc(s.Restarts);
    o["restartCount"] = s.RestartCount;
    o["lastBoot"] = s.LastBoot;
    if (s.Routines) o["routines"] = enc(*s.Routines);
    return o;
  } catch (...) {
    return OJ();  // only out of memory gets here; the caller sees no object
  }
}

std::string settingsText(const Settings& s) {
  try {
    OJ v = toJson(s);
    if (!v.is_object()) return {};
    std::string text = v.dump(2, ' ', false, OJ::error_handler_t::replace);
    text += '\n';
    return text;
  } catch (...) {
    return {};
  }
}

Settings settingsFromJson(std::string_view text) {
  Settings s;
  try {
    auto v = parseBounded(text);
    if (v && v->is_object()) decodeSettings(*v, s);
  } catch (...) {
    s = Settings{};
  }
  if (!(s.HeatLimitC >= kHeatLimitMinC && s.HeatLimitC <= kHeatLimitMaxC))
    s.HeatLimitC = kHeatLimitDefaultC;
  // KnownNetApps, SpeedResults and GPUPrefSet are plain maps: a null or missing table
  // has already left them empty.
  return s;
}

}  // namespace app
