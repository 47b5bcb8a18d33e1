/*
 * Reads, overlays, edits and describes the preferences each learned entry in the settings can hold
 * for its application. Lookups read the settings store and return copies. effectiveSettings copies
 * the global settings under the store's lock and lays the entry's preferences over the copy
 * through applyPrefs. Edits go through learnUpdate, so they are saved together with the entry's
 * date stamp.
 */
#include "learn/app_prefs.h"

#include "settings/settings_store.h"
#include "learn/learned.h"
#include "util/strings.h"

namespace learn {

namespace {

// The leading space lets the result be appended straight to a label, giving e.g. "Keep awake on".
const char* onOff(bool on) { return on ? " on" : " off"; }

}  // namespace

std::optional<app::AppPrefs> prefsFor(const std::string& key) {
  // An empty key finds nothing and never touches the store.
  if (key.empty()) return std::nullopt;
  return app::settingsStore().read([&](const app::Settings& s) -> std::optional<app::AppPrefs> {
    if (!s.Learned) return std::nullopt;
    auto it = s.Learned->find(key);
    if (it == s.Learned->end()) return std::nullopt;
    return it->second.Prefs;
  });
}

// Only the optionals that are set replace a global value. HeatLimit is a plain number, so it is
// checked against the range instead: with 70–105 °C, an unset 0 leaves HeatLimitC as it was.
void applyPrefs(const app::AppPrefs& p, app::Settings& s) {
  if (p.PowerMode) s.PowerMode = *p.PowerMode;
  if (p.KeepAwake) s.KeepAwake = *p.KeepAwake;
  if (p.PauseHelpers) s.PauseHelpers = *p.PauseHelpers;
  if (p.AutoOff) s.AutoOff = *p.AutoOff;
  // A limit outside the allowed range (only possible by editing the file) is ignored.
  if (p.HeatLimit >= app::kHeatLimitMinC && p.HeatLimit <= app::kHeatLimitMaxC)
    s.HeatLimitC = p.HeatLimit;
}

app::Settings effectiveSettings(const std::string& key) {
  // The copy is taken under the store's lock, so the overlay sees one consistent state; only the
  // copy is changed and the stored settings stay global.
  return app::settingsStore().locked([&](app::Settings& s) {
    app::Settings out = s;
    if (key.empty() || !s.Learned) return out;
    auto it = s.Learned->find(key);
    if (it != s.Learned->end() && it->second.Prefs) applyPrefs(*it->second.Prefs, out);
    return out;
  });
}

bool setAppPref(const util::Clock& clock, const std::string& key, const std::string& name,
                const std::function<void(app::AppPrefs&)>& change) {
  // Prefs is created on demand so change can fill it, then reset when change leaves it empty, so
  // an entry never keeps an empty preference set.
  return learnUpdate(clock, key, name, [&](app::Learned& l) {
    if (!l.Prefs) l.Prefs.emplace();
    change(*l.Prefs);
    if (l.Prefs->empty()) l.Prefs.reset();
  });
}

void resetAppPrefs(const std::string& key) {
  // An unknown key creates nothing; a found entry keeps its counts and loses only Prefs.
  app::withSettings([&](app::Settings& s) {
    if (!s.Learned) return;
    auto it = s.Learned->find(key);
    if (it != s.Learned->end()) it->second.Prefs.reset();
  });
}

std::string text(const app::AppPrefs& p) {
  std::vector<std::string> parts;
  if (p.PowerMode) parts.push_back(std::string("Best performance") + onOff(*p.PowerMode));
  if (p.KeepAwake) parts.push_back(std::string("Keep awake") + onOff(*p.KeepAwake));
  if (p.PauseHelpers) parts.push_back(std::string("Calm helpers") + onOff(*p.PauseHelpers));
  if (p.AutoOff) parts.push_back(std::string("Turn off when idle") + onOff(*p.AutoOff));
  // A limit of 0 or below counts as unset here, and a workload other than these three strings adds
  // nothing.
  if (p.HeatLimit > 0) parts.push_back(util::format("heat limit %.0f°", p.HeatLimit));
  if (p.Workload == "cpu") parts.push_back("runs on the processor");
  else if (p.Workload == "gpu") parts.push_back("runs on the graphics card");
  else if (p.Workload == "both") parts.push_back("runs on both");
  // E.g. PowerMode true and HeatLimit 85 give "Best performance on · heat limit 85°".
  std::string out;
  for (const auto& part : parts) {
    if (!out.empty()) out += " · ";
    out += part;
  }
  return out;
}

std::string text(const std::optional<app::AppPrefs>& prefs) {
  return prefs ? text(*prefs) : std::string();
}

bool isPerAppKey(const std::string& name) {
  return name == "powerMode" || name == "keepAwake" || name == "pauseHelpers" ||
         name == "autoOff" || name == "heatLimit";
}

}  // namespace learn
