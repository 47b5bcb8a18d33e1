/*
 * extractProgram opens a zip through minizip, with read-only ifstream callbacks. It scans the
 * central directory for entries whose base name matches programName, ignoring ASCII case, and
 * keeps the last match. It checks that entry's declared size, then streams its decompressed bytes
 * to write in 256 KiB pieces. Finally it checks the total against the declared size and the close
 * result.
 */
#include "shell/update_archive.h"

#include <unzip.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace shell {

namespace {

// minizip reads through these callbacks, so that paths go through std::filesystem (wide
// names on Windows) and the archive is only ever read.
voidpf ZCALLBACK openFile(voidpf, const void* name, int mode) {
  // Any mode other than plain reading is refused.
  if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
  // The stream belongs to minizip's handle until closeFile deletes it.
  auto* f =
      new std::ifstream(std::filesystem::u8path(static_cast<const char*>(name)), std::ios::binary);
  if (!f->is_open()) {
    delete f;
    return nullptr;
  }
  return f;
}

uLong ZCALLBACK readFile(voidpf, voidpf stream, void* buf, uLong size) {
  auto* f = static_cast<std::ifstream*>(stream);
  f->read(static_cast<char*>(buf), static_cast<std::streamsize>(size));
  // Near the end of the file fewer bytes than asked come back, and gcount reports exactly that
  // many.
  return static_cast<uLong>(f->gcount());
}

// Every write reports 0 bytes done.
uLong ZCALLBACK writeFile(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK tellFile(voidpf, voidpf stream) {
  auto* f = static_cast<std::ifstream*>(stream);
  const std::streamoff pos = f->tellg();
  // A failed tellg gives −1, which is passed on as all bits set.
  return pos < 0 ? static_cast<ZPOS64_T>(-1) : static_cast<ZPOS64_T>(pos);
}

long ZCALLBACK seekFile(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* f = static_cast<std::ifstream*>(stream);
  // The flags are cleared first, since a stream that hit end of file would refuse every later
  // seek.
  f->clear();
  std::ios::seekdir dir = std::ios::beg;
  if (origin == ZLIB_FILEFUNC_SEEK_CUR) dir = std::ios::cur;
  else if (origin == ZLIB_FILEFUNC_SEEK_END) dir = std::ios::end;
  f->seekg(static_cast<std::streamoff>(offset), dir);
  return f->fail() ? -1 : 0;
}

int ZCALLBACK closeFile(voidpf, voidpf stream) {
  delete static_cast<std::ifstream*>(stream);
  return 0;
}

int ZCALLBACK errorFile(voidpf, voidpf stream) {
  return static_cast<std::ifstream*>(stream)->bad() ? 1 : 0;
}

// The destructor closes the archive on every early return.
struct Archive {
  unzFile z = nullptr;
  ~Archive() {
    if (z) unzClose(z);
  }
};

bool sameNameAnyCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// "dir/sub\Prog.exe" gives "Prog.exe"; a name without a separator is returned whole.
std::string_view baseName(std::string_view entry) {
  const size_t slash = entry.find_last_of("/\\");
  return slash == std::string_view::npos ? entry : entry.substr(slash + 1);
}

}  // namespace

ArchiveResult extractProgram(const std::string& zipPath, std::string_view programName,
                             const std::function<bool(const char* data, size_t n)>& write) {
  zlib_filefunc64_def io{};
  io.zopen64_file = openFile;
  io.zread_file = readFile;
  io.zwrite_file = writeFile;
  io.ztell64_file = tellFile;
  io.zseek64_file = seekFile;
  io.zclose_file = closeFile;
  io.zerror_file = errorFile;
  Archive a;
  a.z = unzOpen2_64(zipPath.c_str(), &io);
  if (!a.z) return ArchiveResult::unreadable;

  // The last matching entry of the directory wins.
  bool found = false;
  unz64_file_pos chosen{};
  uint64_t declared = 0;
  int rc = unzGoToFirstFile(a.z);
  while (rc == UNZ_OK) {
    unz_file_info64 info{};
    // A zip name length is a 16-bit field, so names fit; the check on size_filename yields an
    // empty name otherwise.
    std::vector<char> name(65536);
    if (unzGetCurrentFileInfo64(a.z, &info, name.data(), static_cast<uLong>(name.size()), nullptr,
                                0, nullptr, 0) != UNZ_OK)
      return ArchiveResult::unreadable;
    const std::string_view entry(name.data(),
                                 info.size_filename < name.size() ? info.size_filename : 0);
    if (sameNameAnyCase(baseName(entry), programName)) {
      // The match's position is recorded so the reader can return to it after the scan.
      if (unzGetFilePos64(a.z, &chosen) != UNZ_OK) return ArchiveResult::unreadable;
      declared = info.uncompressed_size;
      found = true;
    }
    rc = unzGoToNextFile(a.z);
  }
  // The scan must end cleanly at the end of the list; any other code means the directory couldn't
  // be read.
  if (rc != UNZ_END_OF_LIST_OF_FILE) return ArchiveResult::unreadable;
  if (!found) return ArchiveResult::noProgram;
  // The declared size is checked before anything is decompressed or written.
  if (declared < kProgramMinBytes || declared > kProgramMaxBytes) return ArchiveResult::wrongSize;
  if (unzGoToFilePos64(a.z, &chosen) != UNZ_OK) return ArchiveResult::unreadable;
  if (unzOpenCurrentFile(a.z) != UNZ_OK) return ArchiveResult::damaged;

  // Read no more than the header promised, plus one byte to see a longer entry.
  std::vector<char> buf(256 * 1024);
  uint64_t total = 0;
  ArchiveResult result = ArchiveResult::ok;
  for (;;) {
    const int n = unzReadCurrentFile(a.z, buf.data(), static_cast<unsigned>(buf.size()));
    if (n < 0) {
      result = ArchiveResult::damaged;
      break;
    }
    if (n == 0) break;
    total += static_cast<uint64_t>(n);
    // The piece that goes past the declared size is not passed to write.
    if (total > declared) {
      result = ArchiveResult::wrongSize;
      break;
    }
    if (!write(buf.data(), static_cast<size_t>(n))) {
      result = ArchiveResult::writeFailed;
      break;
    }
  }
  // The entry is closed on every path. A read, size or write failure is reported before a failed
  // close.
  const int closed = unzCloseCurrentFile(a.z);
  if (result != ArchiveResult::ok) return result;
  if (total != declared) return ArchiveResult::wrongSize;
  if (closed != UNZ_OK) return ArchiveResult::damaged;  // UNZ_CRCERROR among others
  return ArchiveResult::ok;
}

}  // namespace shell
