// Windows: replacing the program's own file. A running program's file can be renamed
// but not overwritten, so the old one moves aside first.
#include "os/windows/self_update.h"

#include <windows.h>

#include "os/windows/handle.h"
#include "os/windows/start_detached.h"
#include "os/windows/text.h"

namespace os::win {

namespace {

// Writes the new program file through one owned handle; once finish has released it, every further
// write or finish returns false.
class Writer final : public ProgramFileWriter {
 public:
  explicit Writer(HANDLE h) : h_(h) {}
  bool write(const char* data, size_t n) override {
    while (n > 0) {
      // WriteFile takes a DWORD count, so a 3 GiB buffer goes out in three pieces of at most 1
      // GiB; a zero-byte write counts as failure so the loop cannot spin.
      const DWORD chunk = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
      DWORD written = 0;
      if (!h_ || !WriteFile(h_.get(), data, chunk, &written, nullptr) || written == 0) return false;
      data += written;
      n -= written;
    }
    return static_cast<bool>(h_);
  }
  bool finish() override {
    if (!h_) return false;
    const bool ok = FlushFileBuffers(h_.get()) != 0;
    // True needs both the flush and the close to succeed; the handle is released first so the
    // wrapper never closes it a second time.
    return CloseHandle(h_.release()) != 0 && ok;
  }

 private:
  UniqueHandle h_;
};

bool moveFile(const std::string& from, const std::string& to, DWORD flags) {
  return MoveFileExW(u16(from).c_str(), u16(to).c_str(), flags | MOVEFILE_WRITE_THROUGH) != 0;
}

class WindowsSelfUpdate final : public SelfUpdate {
 public:
  bool mayReplace(const std::string&) override { return true; }

  std::unique_ptr<ProgramFileWriter> create(const std::string& path) override {
    const std::wstring w = u16(path);
    // A leftover file at the path is deleted first because CREATE_NEW fails when the file already
    // exists.
    DeleteFileW(w.c_str());
    HANDLE h = CreateFileW(w.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<Writer>(h);
  }

  // The exe moves to oldFile and only then does newFile take its name. If the first move fails
  // nothing has changed and newFile is discarded; if the second fails the old file is moved back
  // and newFile is deleted.
  bool swapIn(const std::string& exe, const std::string& newFile,
              const std::string& oldFile) override {
    DeleteFileW(u16(oldFile).c_str());
    if (!moveFile(exe, oldFile, 0)) {
      DeleteFileW(u16(newFile).c_str());
      return false;
    }
    if (moveFile(newFile, exe, MOVEFILE_REPLACE_EXISTING)) return true;
    moveFile(oldFile, exe, MOVEFILE_REPLACE_EXISTING);
    DeleteFileW(u16(newFile).c_str());
    return false;
  }

  void remove(const std::string& path) override { DeleteFileW(u16(path).c_str()); }

  bool startCopy(const std::string& exe, const std::vector<std::string>& args) override {
    // The new copy shares no console with this one.
    return startDetachedProgram(exe, args, DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP).empty();
  }
};

}  // namespace

std::unique_ptr<SelfUpdate> makeSelfUpdate() { return std::make_unique<WindowsSelfUpdate>(); }

}  // namespace os::win

const char* os::releaseKey() { return "windows"; }
const char* os::programFileName() { return "Quorvane+.exe"; }
