#pragma once
// Where a response body goes while it arrives: into memory, or into a temporary file
// beside the destination that takes the destination's name only when the whole body
// is in. Either way no more than the cap is kept.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace os {

// The temporary files a sink for target left behind when its process was killed: exactly
// target's name, ".part-" and twelve lower-case hex digits, in target's folder.
std::vector<std::string> leftoverTempFilesOf(const std::string& target);

class HttpBodySink {
 public:
  // Bodies go to `memory` when saveTo is empty, else to the file.
  HttpBodySink(std::string& memory, std::string saveTo, std::uint64_t cap);
  // Removes the temporary file unless it was committed.
  ~HttpBodySink();
  HttpBodySink(const HttpBodySink&) = delete;
  HttpBodySink& operator=(const HttpBodySink&) = delete;

  enum class Put { ok, tooLarge, writeFailed };
  // Takes the next piece of the body. The file is made on the first piece.
  Put put(const char* data, std::size_t n);
  // Drops what arrived so far (an answer that is not to be kept, such as a redirect).
  void discard();
  // Moves the complete file into place (and makes an empty one for an empty body);
  // false when that fails. Nothing to do for memory.
  bool commit();

  bool toFile() const { return !saveTo_.empty(); }
  std::uint64_t size() const { return size_; }

 private:
  bool openTemp();
  void removeTemp();

  std::string& memory_;
  std::string saveTo_;
  std::uint64_t cap_;
  std::uint64_t size_ = 0;
  std::string tempPath_;
  std::ofstream file_;
};

}  // namespace os
