/*
 * Walks a getdents64 buffer record by record: nextDirent reads each header's length and type,
 * yields the name as a view into the buffer, and advances buf and n so that repeated calls pick up
 * where the last one stopped.
 */
#include "os/linux/parse/dirents.h"

#include <cstring>

namespace os::lnx {

namespace {
constexpr size_t kHeader = 8 + 8 + 2 + 1;  // inode, offset, record length, type
}

bool nextDirent(const char*& buf, size_t& n, Dirent& out) {
  while (n >= kHeader) {
    uint16_t reclen = 0;
    std::memcpy(&reclen, buf + 16, sizeof reclen);
    // A length too short for a header plus a name, or one that runs past the filled bytes, ends
    // the walk.
    if (reclen <= kHeader || reclen > n) {
      n = 0;
      return false;
    }
    const char* name = buf + kHeader;
    const void* end = std::memchr(name, '\0', reclen - kHeader);
    const size_t nameLength =
        end ? size_t(static_cast<const char*>(end) - name) : reclen - kHeader;
    const auto type = static_cast<DirentType>(static_cast<uint8_t>(buf[18]));
    buf += reclen;
    n -= reclen;
    std::string_view nm(name, nameLength);
    // Empty names, "." and ".." are passed over, and the loop goes on to the next record.
    if (nm.empty() || nm == "." || nm == "..") continue;
    out.name = nm;
    out.type = type;
    return true;
  }
  n = 0;
  return false;
}

}  // namespace os::lnx
