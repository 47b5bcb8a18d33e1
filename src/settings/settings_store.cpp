#include "settings/settings_store.h"

#include <atomic>

#include <filesystem>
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
  std::lock_guard<std::mutex> lock(mu_);
  settings_ = std::move(loaded);
}

Settings SettingsStore::get() const {
  std::lock_guard<std::mutex> lock(mu_);
  return settings_;
}

void SettingsStore::with(const std::function<void(Settings&)>& change) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    change(settings_);
  }
  save();
}

void SettingsStore::save() {
  std::lock_guard<std::mutex> saveLock(saveMu_);
  std::string text;
  {
    std::lock_guard<std::mutex> lock(mu_);
    text = settingsText(settings_);
  }
  if (text.empty()) return;  // encoding failed: keep the file as it is

  // The folder may have been removed while the program ran.
  std::error_code ec;
  std::filesystem::create_directories(util::fsPath(folder_), ec);
  std::string tmp = tempPath();
  if (!os::writeFileSynced(tmp, text)) return;
  if (betweenWriteAndReplace) betweenWriteAndReplace();
  os::replaceFile(tmp, filePath());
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

void withSettings(const std::function<void(Settings&)>& change) { settingsStore().with(change); }

void saveSettings() { settingsStore().save(); }

}  // namespace app
