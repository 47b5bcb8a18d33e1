#pragma once
// The machine's local drives as the system reports them, and the unbuffered test file
// the drive speed test writes and reads. The rules applied to the raw list (which kinds
// are shown, default labels, order) live in disk/.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace os {

// The speed test's file, where it has a name at all.
inline constexpr char kTestFileName[] = "Quorvane speed test.tmp";

struct DriveFacts {
  std::string letter;  // "C:" on Windows; the mount point on Linux
  std::string root;    // "C:\" on Windows; the mount point on Linux
  int type = 0;        // os::DriveType
  std::string label;   // empty when the volume has none
  std::string fs;      // "NTFS", "ext4" ...
  std::string serial;  // "1A2B3C4D" on Windows, the file system's UUID on Linux; may be empty
  uint64_t total = 0;  // 0 when the size could not be asked
  uint64_t free = 0;   // available to this user
  bool isSystem = false;
};

// One test file, open for writing with the cache bypassed and every write forced to the
// device. Whatever happens, it is gone from the drive when this object goes away (and on
// Linux already while it is open, so that a killed program leaves nothing behind).
class TestFile {
 public:
  virtual ~TestFile() = default;
  // The alignment, in bytes, that the buffer's address and every length must have.
  virtual size_t alignment() const = 0;
  // Bytes written at the end of the file; 0 or less when writing failed.
  virtual int64_t write(const char* data, size_t length) = 0;
  // Ends the writing (the closing belongs to the write time).
  virtual void finishWriting() = 0;
  // Opens the written file again for unbuffered reading from its start.
  virtual bool openForReading() = 0;
  // Bytes read next; 0 at the end, less than 0 when reading failed.
  virtual int64_t read(char* data, size_t length) = 0;
};

class Drives {
 public:
  virtual ~Drives() = default;
  // Every drive the system knows, in its own order (letters A to Z, mounts as mounted),
  // of every kind: the caller picks what it shows.
  virtual std::vector<DriveFacts> list() = 0;
  // Creates the speed test file on the drive (in its test folder: the temporary folder
  // for the system drive where that lies on it). Null when it cannot be created.
  virtual std::unique_ptr<TestFile> createTestFile(const DriveFacts& drive) = 0;
  // Removes test files an earlier run left behind (where the drive needs a named file).
  virtual void removeLeftovers() = 0;
};

}  // namespace os
