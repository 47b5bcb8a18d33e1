#pragma once
// What replacing the running program's own file needs from the system: whether this
// copy may replace itself where it lies, a new program file written and flushed beside
// it, the swap that never leaves the program's path without a program, and starting the
// new copy on its own.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace os {

// A program file being written; its bytes reach the disk in finish().
class ProgramFileWriter {
 public:
  virtual ~ProgramFileWriter() = default;
  virtual bool write(const char* data, size_t n) = 0;
  // Flushes to the disk and closes; true when every byte is there.
  virtual bool finish() = 0;
};

class SelfUpdate {
 public:
  virtual ~SelfUpdate() = default;
  // Whether this copy may replace the file at exe. Windows: always (the attempt itself
  // decides). Linux: only when exe and its folder belong to the user, are writable and lie
  // outside /usr, /opt, /snap and /var, where a package manager owns the program.
  virtual bool mayReplace(const std::string& exe) = 0;
  // A fresh executable file at path (whatever stood there is removed first, never written
  // through); null when it can't be made.
  virtual std::unique_ptr<ProgramFileWriter> create(const std::string& path) = 0;
  // Puts newFile in exe's place and keeps the old program as oldFile. On failure exe is
  // the old program again, newFile is gone and false comes back.
  virtual bool swapIn(const std::string& exe, const std::string& newFile,
                      const std::string& oldFile) = 0;
  // Deletes a file; a missing one is not an error.
  virtual void remove(const std::string& path) = 0;
  // Starts exe detached from this process (its own session, no inherited descriptors on
  // Linux); true when it started.
  virtual bool startCopy(const std::string& exe, const std::vector<std::string>& args) = 0;
};

// The manifest's key for this build ("windows", "linux-x86_64").
const char* releaseKey();
// The program's file name inside a release archive ("Quorvane+.exe", "quorvane").
const char* programFileName();

}  // namespace os
