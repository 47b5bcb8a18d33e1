#pragma once
// The program's copies on a machine in memory: files by path with their bytes, folders,
// drives by root, and every shortcut asked for. Paths are joined as the running system
// would (std::filesystem), so tests write them in the host's form.
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "os/install.h"

namespace fakes {

class FakeInstall final : public os::Install {
 public:
  std::string fileName = "Quorvane+.exe";
  std::string dir = "/home/me/AppData/Local/Programs/Quorvane+";
  bool letters = false;
  std::map<std::string, std::string> files;  // path -> bytes
  std::set<std::string> folders;
  std::vector<std::string> roots;             // stickRoots(), in order
  std::set<std::string> presentRoots;         // rootPresent()
  std::map<std::string, std::string> rootOf;  // path prefix -> root, for driveRootOf
  std::set<std::string> readOnlyFolders;      // copies into these fail
  size_t spaceLeft = size_t(-1);              // bytes a copy may write in all
  std::string failReplace;                    // replace() answers this error
  std::vector<std::string> shortcuts;         // "exe|iconBytes|class"
  int copies = 0;

  std::string programFileName() override { return fileName; }
  std::string installDir() override { return dir; }
  bool driveLetters() override { return letters; }
  std::string driveRootOf(const std::string& path) override {
    std::string best;
    for (const auto& [prefix, root] : rootOf)
      if (path.compare(0, prefix.size(), prefix) == 0 && prefix.size() >= best.size()) best = prefix;
    return best.empty() ? std::string() : rootOf[best];
  }
  std::vector<std::string> stickRoots() override { return roots; }
  bool rootPresent(const std::string& root) override {
    std::lock_guard lock(mu_);
    return presentRoots.count(root) > 0;
  }
  // The drive goes while another task may be asking.
  void pullRoot(const std::string& root) {
    std::lock_guard lock(mu_);
    presentRoots.erase(root);
  }
  bool fileExists(const std::string& path) override {
    std::lock_guard lock(mu_);
    return files.count(path) > 0;
  }
  std::string makeFolders(const std::string& path) override {
    for (const auto& ro : readOnlyFolders)
      if (path.compare(0, ro.size(), ro) == 0) return "Read-only file system";
    folders.insert(path);
    return {};
  }
  std::string copyFlushed(const std::string& from, const std::string& to) override {
    std::lock_guard lock(mu_);
    ++copies;
    auto it = files.find(from);
    if (it == files.end()) return "No such file or directory";
    for (const auto& ro : readOnlyFolders)
      if (to.compare(0, ro.size(), ro) == 0) return "Read-only file system";
    if (it->second.size() > spaceLeft) {
      files[to] = it->second.substr(0, spaceLeft);  // what a full disk took before failing
      return "No space left on device";
    }
    spaceLeft -= it->second.size();
    files[to] = it->second;
    return {};
  }
  std::string replace(const std::string& from, const std::string& to) override {
    std::lock_guard lock(mu_);
    if (!failReplace.empty()) return failReplace;
    auto it = files.find(from);
    if (it == files.end()) return "No such file or directory";
    files[to] = it->second;
    files.erase(it);
    return {};
  }
  void removeFile(const std::string& path) override {
    std::lock_guard lock(mu_);
    files.erase(path);
  }
  void makeShortcuts(const std::string& exePath, std::string_view iconPng,
                     const std::string& windowClass) override {
    std::lock_guard lock(mu_);
    shortcuts.push_back(exePath + "|" + std::string(iconPng) + "|" + windowClass);
  }

 private:
  std::mutex mu_;
};

}  // namespace fakes
