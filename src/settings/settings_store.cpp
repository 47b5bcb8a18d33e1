#include "settings/settings_store.h"

#include <atomic>

#include <filesystem>
#include <optional>
#include <system_error>

#include "settings/settings_json.h"
#include "os/basics.h"
#include "util/paths.h"

namespace app {

namespace {

std::string quorvaneDirUnder(const std::string& base) {
  std::filesystem::path dir = util::fsPath(base) / "Quorvane";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return util::pathText(dir);
}

std::string joinPath(const std::string& folder, const char* name) {
  return util::pathText(util::fsPath(folder) / name);
}

// The file's text, or none when it is missing, unreadable or implausibly large.
std::optional<std::string> readSettingsFile(const std::string& path) {
  std::error_code ec;
  auto size = std::filesystem::file_size(util::fsPath(path), ec);
  if (ec || size > kMaxSettingsFileBytes) return std::nullopt;
  std::string text;
  if (!util::readFile(path, text)) return std::nullopt;
  return text;
}

}  // namespace

std::string appDataDir() { return quorvaneDirUnder(os::roamingDataBase()); }

std::string localDataDir() { return quorvaneDirUnder(os::localDataBase()); }

SettingsStore::SettingsStore(std::string folder) : folder_(std::move(folder)) {}

std::string SettingsStore::filePath() const { return joinPath(folder_, "settings.json"); }

std::string SettingsStore::tempPath() const { return joinPath(folder_, "settings.json.tmp"); }

void SettingsStore::load() {
  Settings loaded;
  try {
    if (auto text = readSettingsFile(filePath())) loaded = settingsFromJson(*text);
  } catch (...) {
    loaded = Settings{};  // out of memory while reading: run on the defaults
  }
  std::unique_lock<std::shared_mutex> lock(mu_);
  settings_ = std::move(loaded);
  writes_.fetch_add(1, std::memory_order_relaxed);
}

Settings SettingsStore::get() const {
  std::shared_lock<std::shared_mutex> lock(mu_);
  return settings_;
}

bool SettingsStore::with(const std::function<void(Settings&)>& change) {
  {
    std::unique_lock<std::shared_mutex> lock(mu_);
    ++changes_;
    writes_.fetch_add(1, std::memory_order_relaxed);
    change(settings_);
  }
  return save();
}

bool SettingsStore::pending() const {
  std::shared_lock<std::shared_mutex> lock(mu_);
  return changes_ != saved_ || lastSaveFailed_;
}

void SettingsStore::retryPendingSaves(const util::StopToken& stop, util::Millis period) {
  while (!stop.sleepFor(period))
    if (pending()) save();
}

bool SettingsStore::save() {
  std::lock_guard<std::mutex> saveLock(saveMu_);
  // A copy, so that encoding a large record keeps nobody waiting for the settings lock.
  std::string text;
  uint64_t version = 0;
  try {
    std::optional<Settings> copy;
    {
      // Shared: readers go on while the copy is made.
      std::shared_lock<std::shared_mutex> lock(mu_);
      copy.emplace(settings_);
      version = changes_;
    }
    text = settingsText(*copy);
  } catch (...) {
    text.clear();  // out of memory
  }
  if (text.empty()) {  // the file stays as it is and the change stays pending
    std::unique_lock<std::shared_mutex> lock(mu_);
    lastSaveFailed_ = true;
    return false;
  }

  // The folder may have been removed while the program ran.
  std::error_code ec;
  std::filesystem::create_directories(util::fsPath(folder_), ec);
  const bool ok = os::replaceFileContents(filePath(), tempPath(), text, betweenWriteAndReplace);
  std::unique_lock<std::shared_mutex> lock(mu_);
  // Saves run one at a time, each writing everything up to its copy.
  lastSaveFailed_ = !ok;
  if (ok) saved_ = version;
  return ok;
}

namespace {
std::atomic<SettingsStore*> overrideStore{nullptr};
}

SettingsStore& settingsStore() {
  if (SettingsStore* s = overrideStore.load()) return *s;
  static SettingsStore store(appDataDir());
  return store;
}

void useSettingsStore(SettingsStore* store) { overrideStore.store(store); }

void loadSettings() { settingsStore().load(); }

Settings getSettings() { return settingsStore().get(); }

bool withSettings(const std::function<void(Settings&)>& change) {
  return settingsStore().with(change);
}

bool saveSettings() { return settingsStore().save(); }

}  // namespace app
