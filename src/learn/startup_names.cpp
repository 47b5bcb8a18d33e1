/*
 * Names and filters the processes seen at system start-up. A lower-case name is first mapped
 * through the alias table, then checked against the protected names and a fixed list of skip
 * words, and shown through the helper-name table or with its executable ending removed.
 * knownStartupApps walks the stored start-up records and keeps those seen busy often enough whose
 * aliased name has no boost or pick in the learned records. Its settings-store overload runs the
 * same walk inside the store's read.
 */
#include "learn/startup_names.h"

#include <array>
#include <cmath>

#include "settings/settings_store.h"
#include "util/strings.h"

namespace learn {

namespace {

// Words of drivers, security programs, device tools and this program.
constexpr std::array<const char*, 26> kSkipWords = {
    "audio",    "realtek",   "nvidia",      "amd",         "radeon",       "intel",     "driver",
    "defender", "security",  "antivirus",   "antimalware", "norton",       "mcafee",    "avast",
    "avg",      "kaspersky", "bitdefender", "eset",        "malwarebytes", "synaptics", "elan",
    "logi",     "razer",     "corsair",     "wacom",       "quorvane"};

// Seen busy in this many start-ups before it is calmed.
constexpr int kSeenToCalm = 2;

// Removes one trailing copy of the ending only, so "x.exe.exe" becomes "x.exe".
std::string withoutEnding(const std::string& s, const std::string& ending) {
  return util::endsWith(s, ending) ? s.substr(0, s.size() - ending.size()) : s;
}

}  // namespace

std::string startupAlias(const StartupNames& names, const std::string& lowerName) {
  auto it = names.aliases.find(lowerName);
  return it != names.aliases.end() ? it->second : lowerName;
}

bool startupSkip(const StartupNames& names, const std::string& lowerName) {
  if (names.protectedNames.count(lowerName)) return true;
  // This is a substring match, so any longer name that holds a word is skipped too:
  // "myaudiohelper" holds "audio".
  for (const char* word : kSkipWords)
    if (lowerName.find(word) != std::string::npos) return true;
  return false;
}

std::string friendlyStartupName(const StartupNames& names, const std::string& name) {
  // The helper table is keyed by lower-case names, so the lookup lowers the name while the
  // fallback keeps its case.
  auto it = names.helperNames.find(util::lower(name));
  if (it != names.helperNames.end()) return it->second;
  // The lower-case ending is tried first, then the upper-case one; a mixed-case ending such as
  // ".Exe" stays.
  return withoutEnding(withoutEnding(name, ".exe"), ".EXE");
}

std::string fmtDuration(double seconds) {
  // Adding 0.5 before truncation rounds half up for non-negative seconds: 59.5 becomes 60 and
  // shows "1 min", and 90.4 becomes 90 and shows "1 min 1 30 s" is not possible, it shows "1 min
  // 30 s".
  const long long whole = static_cast<long long>(seconds + 0.5);
  if (whole < 60) return util::format("%lld s", whole);
  if (whole % 60 == 0) return util::format("%lld min", whole / 60);
  return util::format("%lld min %lld s", whole / 60, whole % 60);
}

std::map<std::string, std::string> knownStartupApps(const app::Settings& s,
                                                    const StartupNames& names) {
  std::map<std::string, std::string> out;
  if (!s.StartupApps) return out;
  for (const auto& [key, entry] : *s.StartupApps) {
    // Fewer sightings than kSeenToCalm leave the application uncalmed.
    if (entry.Seen < kSeenToCalm) continue;
    // An application the user boosted or picked is one they use: never held back.
    if (s.Learned) {
      // Learned records are keyed by the aliased lower-case name, so the stored key is lowered and
      // aliased before the lookup.
      auto used = s.Learned->find(startupAlias(names, util::lower(key)));
      if (used != s.Learned->end() && (used->second.Boosts >= 1 || used->second.Picked >= 1))
        continue;
    }
    out[key] = entry.Name;
  }
  return out;
}

std::map<std::string, std::string> knownStartupApps(const StartupNames& names) {
  return app::settingsStore().read(
      [&](const app::Settings& s) { return knownStartupApps(s, names); });
}

}  // namespace learn
