#pragma once
// The user's temporary files and Downloads folder, for the clean-up figures and the
// removal of old temporary files. Times are seconds since 1970 (UTC).
#include <cstdint>
#include <string>
#include <vector>

namespace os {

struct FileTally {
  int64_t bytes = 0;
  int64_t files = 0;
};

struct PlainFile {
  std::string name;
  int64_t size = 0;
  int64_t modified = 0;
};

class CleanupFiles {
 public:
  virtual ~CleanupFiles() = default;
  // The user's temporary folder as the system reports it.
  virtual std::string tempFolder() = 0;
  // The user's Downloads folder; empty when unknown.
  virtual std::string downloadsFolder() = 0;
  // Files at any depth below folder modified before cutoff that the clean may remove
  // (on Linux: regular files the user owns), ignoring what cannot be read.
  virtual FileTally sizeOlderThan(const std::string& folder, int64_t cutoff) = 0;
  // Deletes for good the files sizeOlderThan would count, skipping any that cannot be
  // deleted (in use, no right), then every subfolder that is empty by now, deepest
  // first. What was deleted.
  virtual FileTally removeOlderThan(const std::string& folder, int64_t cutoff) = 0;
  // The regular files directly in folder (no links, no subfolders).
  virtual std::vector<PlainFile> filesIn(const std::string& folder) = 0;
};

}  // namespace os
