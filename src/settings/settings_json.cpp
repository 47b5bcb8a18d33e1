#include "settings/settings_json.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cmath>
#include <string_view>
#include <vector>
#include <limits>
#include <type_traits>
#include <utility>

#include "util/rfc3339.h"

namespace app {

namespace {

using OJ = util::ordered_json;
using J = util::json;

// ---- encoding ----------------------------------------------------------------------
// The file's text is written straight out, without building a document first: a record
// with tens of thousands of learned applications is saved in one linear pass. The layout
// is exactly nlohmann's two-space pretty print of the same document.

class Writer {
 public:
  explicit Writer(size_t expected) { out_.resize(expected); }

  void beginObject() { open('{'); }
  void endObject() { close('}'); }
  void beginArray() { open('['); }
  void endArray() { close(']'); }
  // Starts the next member of the object being written.
  void key(std::string_view k) {
    next();
    string(k);
    append(": ", 2);
  }
  // Starts the next element of the array being written.
  void next() {
    if (empty_.back()) {
      empty_.back() = false;
      char* at = room(1);
      *at = '\n';
      used_ += 1;
    } else {
      append(",\n", 2);
    }
    indent();
  }

  void string(std::string_view s) {
    for (unsigned char c : s) {
      if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\') return escapedString(s);
    }
    char* at = room(s.size() + 2);
    at[0] = '"';
    std::memcpy(at + 1, s.data(), s.size());
    at[s.size() + 1] = '"';
    used_ += s.size() + 2;
  }
  void boolean(bool b) {
    if (b) append("true", 4);
    else append("false", 5);
  }
  void null() { append("null", 4); }
  template <class I>
  void integer(I v) {
    char* at = room(24);
    used_ = size_t(std::to_chars(at, at + 24, v).ptr - out_.data());
  }
  void number(double v) {
    if (!std::isfinite(v)) return null();
    char* at = room(64);
    used_ = size_t(nlohmann::detail::to_chars(at, at + 64, v) - out_.data());
  }
  void raw(char c) { append(&c, 1); }

  std::string take() && {
    out_.resize(used_);
    return std::move(out_);
  }

 private:
  // The text goes into a buffer grown by doubling and filled in place: the encoder's small
  // appends stay inline, which keeps a large record's save well under a tenth of a second.
  char* room(size_t n) {
    if (out_.size() - used_ < n) out_.resize(std::max(out_.size() * 2, used_ + n));
    return out_.data() + used_;
  }
  void append(const char* s, size_t n) {
    std::memcpy(room(n), s, n);
    used_ += n;
  }
  void indent() {
    const size_t n = 2 * empty_.size();
    std::memset(room(n), ' ', n);
    used_ += n;
  }
  void open(char c) {
    raw(c);
    empty_.push_back(true);
  }
  void close(char c) {
    const bool wasEmpty = empty_.back();
    empty_.pop_back();
    if (!wasEmpty) {
      raw('\n');
      indent();
    }
    raw(c);
  }
  // Escapes and bytes that are not UTF-8 are left to the JSON library, for the same text.
  void escapedString(std::string_view s) {
    const std::string text =
        util::json(std::string(s)).dump(-1, ' ', false, util::json::error_handler_t::replace);
    append(text.data(), text.size());
  }

  std::string out_;
  size_t used_ = 0;
  std::vector<char> empty_;  // per open object or array: nothing written in it yet
};

void put(Writer& w, const DayStats& v);
void put(Writer& w, const BlockRule& v);
void put(Writer& w, const SpeedResult& v);
void put(Writer& w, const AppPrefs& v);
void put(Writer& w, const Learned& v);
void put(Writer& w, const RoutineStore& v);
void put(Writer& w, const StartupApp& v);
void put(Writer& w, const RestartRecord& v);

void put(Writer& w, bool v) { w.boolean(v); }
void put(Writer& w, double v) { w.number(v); }
void put(Writer& w, const std::string& v) { w.string(v); }
void put(Writer& w, const util::WallTime& t) { w.string(util::rfc3339Text(t)); }
template <class I>
requires std::is_integral_v<I> &&(!std::is_same_v<I, bool>)void put(Writer& w, I v) {
  w.integer(v);
}

template <class T, size_t N>
void put(Writer& w, const std::array<T, N>& v) {
  w.beginArray();
  for (const auto& e : v) {
    w.next();
    put(w, e);
  }
  w.endArray();
}

template <class T>
void put(Writer& w, const std::vector<T>& v) {
  w.beginArray();
  for (const auto& e : v) {
    w.next();
    put(w, e);
  }
  w.endArray();
}

// std::map iterates in key order, so the object's keys come out sorted.
template <class T>
void put(Writer& w, const std::map<std::string, T>& v) {
  w.beginObject();
  for (const auto& [k, e] : v) {
    w.key(k);
    put(w, e);
  }
  w.endObject();
}

template <class T>
void put(Writer& w, const std::optional<T>& v) {
  if (v) put(w, *v);
  else w.null();
}

template <class T>
void member(Writer& w, std::string_view key, const T& v) {
  w.key(key);
  put(w, v);
}

void put(Writer& w, const DayStats& v) {
  w.beginObject();
  member(w, "day", v.Day);
  member(w, "boosts", v.Boosts);
  member(w, "boostSeconds", v.BoostSeconds);
  member(w, "appsCalmed", v.AppsCalmed);
  member(w, "memoryFreedGB", v.MemoryFreed);
  w.endObject();
}

void put(Writer& w, const BlockRule& v) {
  w.beginObject();
  member(w, "name", v.Name);
  member(w, "label", v.Label);
  member(w, "program", v.Program);
  member(w, "ip", v.IP);
  w.endObject();
}

void put(Writer& w, const SpeedResult& v) {
  w.beginObject();
  member(w, "writeMBs", v.WriteMBs);
  member(w, "readMBs", v.ReadMBs);
  member(w, "date", v.Date);
  w.endObject();
}

// Only what is set is written.
void put(Writer& w, const AppPrefs& v) {
  w.beginObject();
  if (v.PowerMode) member(w, "powerMode", *v.PowerMode);
  if (v.KeepAwake) member(w, "keepAwake", *v.KeepAwake);
  if (v.PauseHelpers) member(w, "pauseHelpers", *v.PauseHelpers);
  if (v.AutoOff) member(w, "autoOff", *v.AutoOff);
  if (v.HeatLimit != 0) member(w, "heatLimit", v.HeatLimit);
  if (!v.Workload.empty()) member(w, "workload", v.Workload);
  w.endObject();
}

void put(Writer& w, const Learned& v) {
  w.beginObject();
  member(w, "name", v.Name);
  member(w, "boosts", v.Boosts);
  member(w, "manual", v.Manual);
  member(w, "skipped", v.Skipped);
  member(w, "seconds", v.Seconds);
  member(w, "cpu", v.CPU);
  member(w, "gpu", v.GPU);
  member(w, "both", v.Both);
  member(w, "peakCPU", v.PeakCPU);
  member(w, "peakGPU", v.PeakGPU);
  member(w, "hours", v.Hours);
  member(w, "lastUsed", v.LastUsed);
  if (v.Picked != 0) member(w, "picked", v.Picked);
  if (v.Prefs && !v.Prefs->empty()) member(w, "prefs", *v.Prefs);
  w.endObject();
}

void put(Writer& w, const RoutineStore& v) {
  w.beginObject();
  member(w, "started", v.Started);
  member(w, "boostDays", v.BoostDays);
  member(w, "boostNames", v.BoostNames);
  member(w, "modelDays", v.ModelDays);
  member(w, "cleans", v.Cleans);
  member(w, "lastClean", v.LastClean);
  member(w, "decisions", v.Decisions);
  member(w, "netPeak", v.NetPeak);
  member(w, "netNames", v.NetNames);
  member(w, "netAlerted", v.NetAlerted);
  member(w, "done", v.Done);
  w.endObject();
}

void put(Writer& w, const StartupApp& v) {
  w.beginObject();
  member(w, "name", v.Name);
  member(w, "seen", v.Seen);
  member(w, "cpuSec", v.CPUSec);
  w.endObject();
}

void put(Writer& w, const RestartRecord& v) {
  w.beginObject();
  member(w, "date", v.Date);
  member(w, "readySec", v.ReadySec);
  member(w, "calmed", v.Calmed);
  member(w, "busy", v.Busy);
  w.endObject();
}

void putSettings(Writer& w, const Settings& s) {
  w.beginObject();
  member(w, "autopilot", s.Autopilot);
  member(w, "autoUpdateOff", s.AutoUpdateOff);
  member(w, "autoOff", s.AutoOff);
  member(w, "pauseHelpers", s.PauseHelpers);
  member(w, "keepAwake", s.KeepAwake);
  member(w, "powerMode", s.PowerMode);
  member(w, "gpuPreference", s.GPUPreference);
  member(w, "heatLimitC", s.HeatLimitC);
  member(w, "matchWallpaper", s.MatchWallpaper);
  member(w, "widgetOn", s.WidgetOn);
  member(w, "netAlerts", s.NetAlerts);
  member(w, "knownNetApps", s.KnownNetApps);
  member(w, "blocked", s.Blocked);
  member(w, "speedResults", s.SpeedResults);
  member(w, "lastOllamaModel", s.LastOllamaModel);
  member(w, "ollamaTuned", s.OllamaTuned);
  member(w, "ollamaManual", s.OllamaManual);
  member(w, "gpuPrefSet", s.GPUPrefSet);
  member(w, "firstRunDone", s.FirstRunDone);
  member(w, "powerRestore", s.PowerRestore);
  member(w, "planRestore", s.PlanRestore);
  member(w, "stats", s.Stats);
  member(w, "learned", s.Learned);
  member(w, "learnRestarts", s.LearnRestarts);
  member(w, "startupApps", s.StartupApps);
  member(w, "restarts", s.Restarts);
  member(w, "restartCount", s.RestartCount);
  member(w, "lastBoot", s.LastBoot);
  member(w, "ipInfoURL", s.IPInfoURL);
  if (s.Routines) member(w, "routines", *s.Routines);
  w.endObject();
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
  field(v, "ipInfoURL", s.IPInfoURL);
  if (!isWebAddress(s.IPInfoURL)) s.IPInfoURL = kDefaultIPInfoURL;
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
    const std::string text = settingsText(s);
    if (text.empty()) return OJ();
    return OJ::parse(text);
  } catch (...) {
    return OJ();  // only out of memory gets here; the caller sees no object
  }
}

std::string settingsText(const Settings& s) {
  try {
    // About what a learned application takes, so that a large record is not copied
    // again and again as the text grows.
    Writer w(16384 + (s.Learned ? s.Learned->size() * 1024 : 0));
    putSettings(w, s);
    w.raw('\n');
    return std::move(w).take();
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
