/*
 * Stands in for the cleanup file access with a public list of files that the test fills, under two
 * folders it can change. Tallying, removal and listing all filter that one list by whether a path
 * lies below the folder asked, under the mutex.
 */
#pragma once
// Temporary and Downloads folders as lists of files with sizes and modification times.
#include <mutex>
#include <string>
#include <vector>

#include "os/cleanup_files.h"

namespace fakes {

class FakeCleanupFiles final : public os::CleanupFiles {
 public:
  struct File {
    std::string path;
    int64_t size = 0;
    int64_t modified = 0;
    bool inUse = false;
  };

  std::string tempFolder() override { return temp; }
  std::string downloadsFolder() override { return downloads; }
  // Counts a file in use as well, while removeOlderThan skips it, so the two tallies can differ
  // for the same cutoff.
  os::FileTally sizeOlderThan(const std::string& folder, int64_t cutoff) override {
    std::lock_guard lock(mu_);
    os::FileTally t;
    for (const File& f : files)
      if (below(f.path, folder) && f.modified < cutoff) t.bytes += f.size, ++t.files;
    return t;
  }
  os::FileTally removeOlderThan(const std::string& folder, int64_t cutoff) override {
    std::lock_guard lock(mu_);
    os::FileTally t;
    // erase_if both removes each matching file and adds it to the tally in one pass.
    std::erase_if(files, [&](const File& f) {
      if (!below(f.path, folder) || f.modified >= cutoff || f.inUse) return false;
      t.bytes += f.size, ++t.files;
      return true;
    });
    return t;
  }
  std::vector<os::PlainFile> filesIn(const std::string& folder) override {
    std::lock_guard lock(mu_);
    std::vector<os::PlainFile> out;
    for (const File& f : files) {
      if (!below(f.path, folder)) continue;
      // Cuts off the folder and its separator: under "/tmp", "/tmp/c.log" is listed as "c.log",
      // while "/tmp/a/b.txt" leaves "a/b.txt" and is left out for holding a separator.
      const std::string rest = f.path.substr(folder.size() + 1);
      if (rest.find_first_of("/\\") == std::string::npos) out.push_back({rest, f.size, f.modified});
    }
    return out;
  }

  std::mutex mu_;
  std::string temp = "/tmp";
  std::string downloads = "/home/u/Downloads";
  std::vector<File> files;

 private:
  // Needs a separator right after the folder and at least one character beyond it, so neither
  // "/tmpx/a" nor "/tmp/" lies below "/tmp"; either slash counts.
  static bool below(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
           (path[folder.size()] == '/' || path[folder.size()] == '\\');
  }
};

}  // namespace fakes
