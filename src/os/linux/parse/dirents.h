#pragma once
// The records getdents64 fills a buffer with: inode (8 bytes), offset (8), record length
// (2), type (1), then the zero-terminated name, padded to the record length.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace os::lnx {

// The type byte's values that a walk tells apart.
enum class DirentType : uint8_t {
  unknown = 0,  // the file system does not say: ask statx
  fifo = 1,
  charDevice = 2,
  folder = 4,
  blockDevice = 6,
  file = 8,
  link = 10,
  socket = 12,
};

struct Dirent {
  std::string_view name;
  DirentType type = DirentType::unknown;
};

// Takes the next record off buf (n bytes filled), skipping "." and "..". False at the end
// or at a record that does not fit the bytes left (the rest of the buffer is dropped).
bool nextDirent(const char*& buf, size_t& n, Dirent& out);

}  // namespace os::lnx
