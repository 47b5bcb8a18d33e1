/*
 * Keeps a trash in memory for tests: moving takes each path out of the present set into binned,
 * and each call is first recorded whole in moves. Bin figures, emptying, protected places and
 * parent lookups answer from the public fields, all under one mutex.
 */
#pragma once
// A trash over an in-memory set of existing paths: moving takes paths out of it, unless
// they are listed as stuck (in use).
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "os/trash.h"

namespace fakes {

class FakeTrash final : public os::Trash {
 public:
  bool moveToTrash(const std::vector<std::string>& paths) override {
    std::lock_guard lock(mu_);
    moves.push_back(paths);
    bool all = true;
    for (const std::string& p : paths) {
      // A stuck or absent path is skipped without stopping the rest: moving {a, b} with b stuck
      // bins a and returns false.
      if (stuck.count(p) || !present.count(p)) {
        all = false;
        continue;
      }
      present.erase(p);
      binned.push_back(p);
    }
    return all;
  }
  os::TrashFigures figures() override {
    std::lock_guard lock(mu_);
    return bin;
  }
  bool empty() override {
    std::lock_guard lock(mu_);
    ++emptied;
    // A failed empty leaves the figures as they were but is still counted in emptied.
    if (emptyWorks) bin = {};
    return emptyWorks;
  }
  os::ProtectedPlaces protectedPlaces() override {
    std::lock_guard lock(mu_);
    return places;
  }
  std::optional<std::string> resolveParent(const std::string& path) override {
    std::lock_guard lock(mu_);
    const size_t cut = path.find_last_of("/\\");
    // A path with no separator, or whose parent is in missingParents, gives nullopt.
    if (cut == std::string::npos) return std::nullopt;
    const std::string parent = path.substr(0, cut);
    if (missingParents.count(parent)) return std::nullopt;
    auto link = links.find(parent);
    // With no entry in links the path comes back unchanged; otherwise the parent is swapped and
    // the separator kept, so links {"/x" -> "/real"} turns "/x/f" into "/real/f".
    return link == links.end() ? path : link->second + path.substr(cut);
  }

  bool exists(const std::string& p) {
    std::lock_guard lock(mu_);
    return present.count(p) > 0;
  }

  std::mutex mu_;
  std::set<std::string> present;
  std::set<std::string> stuck;
  std::vector<std::string> binned;
  std::vector<std::vector<std::string>> moves;
  os::TrashFigures bin;
  bool emptyWorks = true;
  int emptied = 0;
  os::ProtectedPlaces places;
  std::map<std::string, std::string> links;  // parent folder -> where it really is
  std::set<std::string> missingParents;
};

}  // namespace fakes
