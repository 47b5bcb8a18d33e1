/*
 * Puts one cache in front of each slow per-program lookup. A miss asks the system and stores the
 * answer, even an empty or absent one, so the same key is not asked again.
 */
#include "monitor/process_details.h"

#include "monitor/friendly_name.h"
#include "util/strings.h"

namespace monitor {

std::string ProcessDetails::processPath(uint32_t pid, int64_t createTime) {
  // Keying on pid and creation time keeps a reused pid from getting the old process's path. With
  // -1, all lookups of that pid with an unknown time share one entry.
  std::string key = util::format("%u:%lld", pid, static_cast<long long>(createTime));
  if (auto hit = paths_.find(key)) return *hit;
  std::string path = os_.processPath(pid, createTime);
  paths_.store(key, path);
  return path;
}

std::string ProcessDetails::versionString(const std::string& path, const std::string& field) {
  // An empty path returns empty without asking the system or caching.
  if (path.empty()) return {};
  std::string key = path + "|" + field;
  if (auto hit = versions_.find(key)) return *hit;
  std::string value = os_.versionString(path, field);
  versions_.store(key, value);
  return value;
}

std::string ProcessDetails::friendlyName(const std::string& name, const std::string& path) {
  // The description goes through the version cache, so the display name needs no cache of its own.
  return friendlyNameFrom(versionString(path, "FileDescription"), name, os_.namesHaveExtensions());
}

std::optional<std::string> ProcessDetails::iconPNG(const std::string& path) {
  if (path.empty()) return std::nullopt;
  if (auto hit = icons_.find(path)) return *hit;
  std::optional<std::string> png = os_.iconPNG(path);
  icons_.store(path, png);
  return png;
}

}  // namespace monitor
