/*
 * Works out what a user's login session would see for one variable, and keeps the program's own
 * settings in a single environment.d file. get() starts from this process's environment, applies
 * /etc/environment, then applies the environment.d files in name order. It reports a value only
 * when one of those files assigns it. write() rewrites just the program's file under a mutex,
 * through a temporary file that is renamed into place.
 */
#include "os/linux/user_environment.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <set>

#include "os/basics.h"
#include "os/linux/file_read.h"
#include "os/linux/parse/environment_d.h"
#include "os/linux/parse/etc_environment.h"
#include "os/linux/xdg.h"

extern char** environ;

namespace os::lnx {

namespace {

constexpr size_t kMaxFileBytes = 1u << 20;

class LinuxUserEnvironment final : public UserEnvironment {
 public:
  LinuxUserEnvironment(std::string userFolder, std::vector<std::string> systemFolders,
                       std::string home, std::string etcEnvironment)
      : userFolder_(std::move(userFolder)), systemFolders_(std::move(systemFolders)),
        home_(std::move(home)), etcEnvironment_(std::move(etcEnvironment)) {}

  std::optional<std::string> get(const std::string& name) override {
    // systemd reads the files of all folders by name; of two files with one name, the one in
    // the folder of higher precedence (the user's first) is read.
    std::vector<std::string> folders = {userFolder_};
    folders.insert(folders.end(), systemFolders_.begin(), systemFolders_.end());
    std::map<std::string, std::string> chosen;  // file name -> path
    for (const auto& folder : folders) {
      std::vector<std::string> names;
      if (folder.empty() || !listFolder(folder, names)) continue;
      // emplace never replaces an existing key, so a file name seen in an earlier folder keeps its
      // path. If the user's folder and /usr/lib/environment.d both hold 10-a.conf, only the user's
      // copy is read.
      for (const auto& n : environmentDOrder(names)) chosen.emplace(n, folder + "/" + n);
    }
    // The map starts from this process's own variables, which the files then extend or replace.
    EnvMap env = processMap();
    // A variable set only in the process counts as unset, so get returns nullopt for it even
    // though env holds it.
    bool assigned = false;
    // A login reads /etc/environment before the user manager applies environment.d, whose
    // files may then refer to or replace its values.
    std::string etc;
    if (!etcEnvironment_.empty() && readText(etcEnvironment_, etc, kMaxFileBytes)) {
      for (auto& [key, value] : etcEnvironmentEntries(etc)) {
        if (key == name) assigned = true;
        env[key] = std::move(value);
      }
    }
    // std::map walks the files in name order, so 20-b.conf is applied after 10-a.conf and can
    // override it.
    for (const auto& [file, path] : chosen) {
      std::string text;
      if (!readText(path, text, kMaxFileBytes)) continue;
      for (const auto& e : environmentDEntries(text))
        if (e.first == name) assigned = true;
      applyEnvironmentD(text, env);
    }
    if (!assigned) return std::nullopt;
    auto it = env.find(name);
    // A value that ends up empty is reported as no value at all.
    if (it == env.end() || it->second.empty()) return std::nullopt;
    return it->second;
  }

  void write(const std::vector<EnvChange>& changes) override {
    std::lock_guard lock(writeMu_);  // one writer of the file and its temporary at a time
    const std::string path = userFolder_ + "/" + kOllamaEnvironmentFile;
    std::string text;
    std::vector<std::pair<std::string, std::string>> entries;
    // A missing or unreadable file starts from no entries; entries already in the file keep their
    // order and are carried over.
    if (readText(path, text, kMaxFileBytes)) entries = environmentDEntries(text);
    for (const auto& c : changes) {
      auto it = std::find_if(entries.begin(), entries.end(),
                             [&](const auto& e) { return e.first == c.name; });
      // A change with no value deletes the first entry of that name, or does nothing when there is
      // none.
      if (!c.value) {
        if (it != entries.end()) entries.erase(it);
        continue;
      }
      // A value the file could not hold as written stays as it was.
      if (!plainEnvironmentValue(*c.value)) continue;
      if (it != entries.end()) it->second = *c.value;
      else entries.emplace_back(c.name, *c.value);
    }
    std::error_code ec;
    // When nothing is left, the file is removed instead of being written empty; an error is
    // ignored through ec.
    if (entries.empty()) {
      std::filesystem::remove(path, ec);
      return;
    }
    std::filesystem::create_directories(userFolder_, ec);
    // Written beside it and renamed into place: a reader or a crash never sees half a file.
    const std::string temp = path + ".tmp";
    // On failure only the temporary file is removed, so the previous file stays in place.
    if (!writeFileSynced(temp, renderEnvironmentD(entries)) || !replaceFile(temp, path))
      std::filesystem::remove(temp, ec);
  }

  void announce() override {}

  std::vector<std::string> processEnvironment() override {
    std::vector<std::string> out;
    for (char** e = environ; e && *e; ++e) out.emplace_back(*e);
    return out;
  }

  std::string home() override { return home_; }

 private:
  // Each string is split at its first '='. Strings without one, or with an empty name, are
  // skipped, and for a repeated name the first occurrence wins.
  static EnvMap processMap() {
    EnvMap m;
    for (char** e = environ; e && *e; ++e) {
      std::string_view s(*e);
      size_t eq = s.find('=');
      if (eq != std::string_view::npos && eq > 0)
        m.emplace(std::string(s.substr(0, eq)), std::string(s.substr(eq + 1)));
    }
    return m;
  }

  std::string userFolder_;
  std::vector<std::string> systemFolders_;
  std::string home_;
  std::string etcEnvironment_;
  std::mutex writeMu_;
};

}  // namespace

std::unique_ptr<UserEnvironment> makeUserEnvironment(std::string userFolder,
                                                     std::vector<std::string> systemFolders,
                                                     std::string home,
                                                     std::string etcEnvironment) {
  return std::make_unique<LinuxUserEnvironment>(std::move(userFolder), std::move(systemFolders),
                                                std::move(home), std::move(etcEnvironment));
}

std::unique_ptr<UserEnvironment> makeUserEnvironment() {
  XdgDirs d = xdgDirs();
  // With no config home, the user folder is left empty, and get then skips it.
  std::string user = d.configHome.empty() ? std::string() : d.configHome + "/environment.d";
  return makeUserEnvironment(user,
                             {"/etc/environment.d", "/run/environment.d",
                              "/usr/local/lib/environment.d", "/usr/lib/environment.d"},
                             d.home, "/etc/environment");
}

}  // namespace os::lnx
