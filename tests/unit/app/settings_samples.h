/*
 * Builds sample settings records whose fields differ from the defaults, for comparing a
 * saved-and-reloaded record with the one that was saved, and a scratch folder for tests.
 * learnedApp derives one learned-application entry from an index, and fullSettings and
 * settingsWithLearnedApps assemble whole records from it. TempFolder claims a uniquely named
 * folder when constructed and deletes it and its contents when destroyed.
 */
#pragma once
// Settings records with every field filled, for round trips and the benchmark, and a
// temporary folder that removes itself.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

#include "settings/settings.h"
#include "util/paths.h"

namespace settings_samples {

// Every field is derived from i, so different indices give different entries; for example i = 2
// gives Boosts 12, Manual 2, Skipped 2, Picked 2 and PowerMode true.
inline app::Learned learnedApp(int i) {
  app::Learned l;
  l.Name = "App number " + std::to_string(i);
  l.Boosts = 10 + i;
  l.Manual = i % 5;
  l.Skipped = i % 3;
  l.Seconds = 3600.25 + i;
  l.CPU = 100 + i;
  l.GPU = 50 + i;
  l.Both = 7;
  l.PeakCPU = 87.5;
  l.PeakGPU = 99.125;
  // Hour counts stay within 0..12 and shift with i; for i = 1, hour 0 gets 1 and hour 2 gets 15 %
  // 13 = 2.
  for (int h = 0; h < 24; ++h) l.Hours[size_t(h)] = (h * 7 + i) % 13;
  l.LastUsed = "2026-12-16";
  l.Picked = i % 4;
  app::AppPrefs p;
  p.PowerMode = (i % 2) == 0;
  p.KeepAwake = false;
  p.HeatLimit = 85;
  p.Workload = "gpu";
  l.Prefs = p;
  return l;
}

// Every field set to something other than its default, every optional present.
inline app::Settings fullSettings() {
  using util::fromUnixSeconds;
  app::Settings s;
  s.Autopilot = false;
  s.AutoUpdateOff = true;
  s.AutoOff = false;
  s.PauseHelpers = false;
  s.KeepAwake = false;
  s.PowerMode = false;
  s.GPUPreference = false;
  s.HeatLimitC = 88.5;
  s.MatchWallpaper = false;
  s.WidgetOn = true;
  s.NetAlerts = false;
  s.KnownNetApps = {{"zoom.exe", true}, {"chrome.exe", true}, {"ollama.exe", false}};
  // The rules mix backslashes, angle brackets, an ampersand and empty strings, so the round trip
  // covers special characters and blank fields together.
  s.Blocked = std::vector<app::BlockRule>{
      {"Quorvane - Block Spy App", "Spy <App> & co", "C:\\Apps\\spy.exe", ""},
      {"Quorvane - Block 203.0.113.7", "tracker", "", "203.0.113.7"}};
  // The added nanoseconds give this time a fractional second, so a round trip must keep sub-second
  // precision for the records to compare equal.
  s.SpeedResults["0A1B2C3D"] = {812.5, 1900.25,
                                fromUnixSeconds(1797458280) + std::chrono::nanoseconds(123456700)};
  s.SpeedResults["00000001"] = {30, 40, fromUnixSeconds(1700000000)};
  s.LastOllamaModel = "llama3.1:8b";
  s.OllamaTuned = true;
  s.OllamaManual = true;
  s.GPUPrefSet = {{"game.exe", true}, {"blender.exe", true}};
  s.FirstRunDone = true;
  s.PowerRestore = "00000000-0000-0000-0000-000000000000";
  s.PlanRestore = "381b4222-f694-41f0-9685-ff5bb260df2e";
  s.Stats = {"2026-12-16", 4, 1234.5, 9, 3.25};
  // emplace makes the optional present before the subscripts below reach into it.
  s.Learned.emplace();
  (*s.Learned)["ollama.exe"] = learnedApp(1);
  (*s.Learned)["blender.exe"] = learnedApp(2);
  // This third entry has no preferences and Picked 0, so the record holds learned entries both
  // with and without preferences.
  app::Learned plain = learnedApp(3);
  plain.Prefs.reset();
  plain.Picked = 0;
  (*s.Learned)["notepad.exe"] = plain;
  s.LearnRestarts = false;
  s.StartupApps = std::map<std::string, app::StartupApp>{
      {"onedrive.exe", {"OneDrive.exe", 3, 812.5}}, {"steam.exe", {"steam.exe", 1, 90}}};
  app::RestartRecord r1{"Dec 16, 9:05 AM", 41.5, std::vector<std::string>{"OneDrive", "Steam"},
                        std::vector<std::string>{"Steam", "OneDrive", "Teams"}};
  // r2 leaves its optional list absent and its other list empty, unlike r1, so absent, empty and
  // filled lists are all covered.
  app::RestartRecord r2{"Dec 17, 10:15 PM", 30, std::nullopt, std::vector<std::string>{}};
  s.Restarts = std::vector<app::RestartRecord>{r1, r2};
  s.RestartCount = 14;
  s.LastBoot = 1797458280;
  app::RoutineStore r;
  r.Started = 1796000000;
  r.BoostDays = std::map<std::string, app::RoutineStore::DateValues>{
      {"ollama.exe", {{"2026-12-15", 9}, {"2026-12-16", 10}}}};
  r.BoostNames = std::map<std::string, std::string>{{"ollama.exe", "Ollama"}};
  r.ModelDays =
      std::map<std::string, app::RoutineStore::DateValues>{{"llama3.1:8b", {{"2026-12-16", 8}}}};
  r.Cleans = std::map<std::string, std::vector<int64_t>>{{"temp", {1796000100, 1796600100}}};
  r.LastClean = 1796700000;
  r.Decisions = std::map<std::string, bool>{{"boost:ollama.exe", true}, {"disk:weekly", false}};
  r.NetPeak =
      std::map<std::string, app::RoutineStore::DateValues>{{"chrome.exe", {{"2026-12-16", 42}}}};
  r.NetNames = std::map<std::string, std::string>{{"chrome.exe", "Google Chrome"}};
  r.NetAlerted = std::map<std::string, std::string>{{"chrome.exe", "2026-12-14"}};
  r.Done = std::map<std::string, std::string>{{"disk:weekly", "2026-12-13"}};
  s.Routines = r;
  return s;
}

// The defaults plus n learned applications, each with preferences and hours.
inline app::Settings settingsWithLearnedApps(int n) {
  // Only Learned changes from the defaults; keys run app0.exe to app(n-1).exe, and n = 0 leaves a
  // present but empty table.
  app::Settings s;
  s.Learned.emplace();
  for (int i = 0; i < n; ++i) (*s.Learned)["app" + std::to_string(i) + ".exe"] = learnedApp(i);
  return s;
}

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    // The counter is shared by every TempFolder in the process, so two names differ within the
    // process even if the random numbers repeat.
    static std::atomic<int> counter{0};
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    // create_directory reports false when the path already exists, so a clash moves on to a fresh
    // name; after 100 clashes or failures the constructor throws.
    for (int attempt = 0; attempt < 100; ++attempt) {
      auto p = base / ("quorvane-test-" + std::to_string(rd()) + "-" + std::to_string(counter++));
      std::error_code ec;
      if (std::filesystem::create_directory(p, ec)) {
        path_ = p;
        return;
      }
    }
    throw std::runtime_error("cannot make a temporary folder");
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  // Copying is deleted so that only one object ever removes the folder.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return util::pathText(path_); }

 private:
  std::filesystem::path path_;
};

}  // namespace settings_samples
