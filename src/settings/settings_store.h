#pragma once
// The one in-memory settings record and its file. Every change is made under the
// settings lock and followed by a save; saves are serialised by a second lock.
//
// Lock order: the save lock is always taken before the settings lock, never after it.
// A change function runs under the settings lock only, so it must stay short and must
// not call get, with, save or any of the free functions below.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>

#include "settings/settings.h"
#include "util/clock.h"
#include "util/tasks.h"

namespace app {

// The roaming and local data folders, "Quorvane" under the system's base folders.
// Created with all missing parents on every call; a failure to create them is ignored.
std::string appDataDir();
std::string localDataDir();

// A file larger than this is not a settings file the program wrote; it loads as defaults.
inline constexpr std::uintmax_t kMaxSettingsFileBytes = 64u << 20;

class SettingsStore {
 public:
  // folder holds "settings.json"; the record starts at the defaults until load().
  explicit SettingsStore(std::string folder);

  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  // Reads "settings.json" over the defaults; a missing or unreadable file is a first run.
  void load();

  // A copy of the whole record, taken under the settings lock. The copy owns all of
  // its tables, so later changes never reach it.
  Settings get() const;

  // Runs change on the stored record under the settings lock, releases it, then saves.
  // True when the change is in the file.
  bool with(const std::function<void(Settings&)>& change);

  // Writes the record through a fresh "settings.json.tmp", renamed over "settings.json"
  // only when the write succeeded. The record is copied under the settings lock and
  // encoded outside it, so readers never wait for the encoding or the disk. False when
  // the file could not be replaced: the old file stays intact and the change stays
  // pending, written by the next save.
  bool save();

  // True when a change was made that no successful save has written yet.
  bool pending() const;

  // Until stop, saves again every period while a change is pending, so that a change
  // whose save failed (a full disk, a folder in the file's place) reaches the file once
  // it can.
  void retryPendingSaves(const util::StopToken& stop, util::Millis period);

  // Runs f on the stored record under the settings lock and returns its result, for a
  // caller that reads or changes a few entries. After a change the caller calls save()
  // (outside f).
  template <class F>
  auto locked(F&& f) -> decltype(f(std::declval<Settings&>())) {
    std::unique_lock<std::shared_mutex> lock(mu_);
    writes_.fetch_add(1, std::memory_order_relaxed);
    return f(settings_);
  }

  // Runs f on the stored record for reading only and returns its result. Readers run
  // beside each other and beside a save's copy of the record, so a reader never waits
  // for a save.
  template <class F>
  auto read(F&& f) const -> decltype(f(std::declval<const Settings&>())) {
    std::shared_lock<std::shared_mutex> lock(mu_);
    return f(settings_);
  }

  // Holds the save lock: no save is under way while the lock lives, and none starts.
  // Quit takes it before the process ends, so the file is never left half written.
  std::unique_lock<std::mutex> holdSaves() { return std::unique_lock<std::mutex>(saveMu_); }

  // Counts every access that may have changed the record (load, with, locked): readers
  // that keep something made from the record know by it when to make it again.
  uint64_t writes() const { return writes_.load(std::memory_order_relaxed); }

  // Called in each save after the new file is written and before it replaces the old one
  // (tests stop a save half way with it).
  std::function<void()> betweenWriteAndReplace;

  const std::string& folder() const { return folder_; }
  std::string filePath() const;
  std::string tempPath() const;

 private:
  std::string folder_;
  mutable std::shared_mutex mu_;  // the settings lock: guards settings_
  std::mutex saveMu_;      // the save lock: serialises writing the file
  Settings settings_;
  uint64_t changes_ = 0;     // under mu_: counts changes made through with
  uint64_t saved_ = 0;       // under mu_: the count the file last caught up with
  bool lastSaveFailed_ = false;  // under mu_: also covers changes made through locked
  std::atomic<uint64_t> writes_{0};
};

// The process-wide store in appDataDir(), made on first use.
SettingsStore& settingsStore();

// Points the process-wide functions at another store (tests use a store of their own);
// nullptr goes back to the real one.
void useSettingsStore(SettingsStore* store);

// Reads the file into the process-wide record. Called once, early in start-up.
void loadSettings();
// A snapshot of the process-wide record.
Settings getSettings();
// Changes the process-wide record under the settings lock, then saves it; true when the
// change is in the file.
bool withSettings(const std::function<void(Settings&)>& change);
// Writes the process-wide record to its file; true when it is there.
bool saveSettings();

}  // namespace app
