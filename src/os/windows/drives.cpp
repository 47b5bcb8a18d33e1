#include "os/windows/drives.h"

#include <windows.h>

#include <cwctype>

#include "os/windows/handle.h"
#include "os/windows/parse/volume_serial.h"
#include "os/windows/system_queries.h"
#include "os/windows/text.h"
#include "util/strings.h"

namespace os::win {

namespace {

std::string tempFolder() {
  wchar_t buf[MAX_PATH + 2] = {};
  DWORD n = GetTempPathW(MAX_PATH + 1, buf);
  if (n == 0 || n > MAX_PATH + 1) return {};
  return narrow(std::wstring_view(buf, n));
}

std::string withSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return folder;
}

// The folder a test of the drive writes in: the temporary folder for the system drive,
// else the drive's root.
std::string testFolder(const DriveFacts& d) {
  return d.isSystem ? withSlash(tempFolder()) : withSlash(d.root);
}

class WindowsTestFile final : public TestFile {
 public:
  WindowsTestFile(std::wstring path, UniqueHandle h) : path_(std::move(path)), write_(std::move(h)) {}
  ~WindowsTestFile() override {
    write_.reset();
    read_.reset();
    DeleteFileW(path_.c_str());
  }

  size_t alignment() const override { return 4096; }

  int64_t write(const char* data, size_t length) override {
    DWORD n = 0;
    if (!WriteFile(write_.get(), data, DWORD(length), &n, nullptr)) return -1;
    return int64_t(n);
  }

  void finishWriting() override { write_.reset(); }

  bool openForReading() override {
    read_.reset(CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_NO_BUFFERING, nullptr));
    return bool(read_);
  }

  int64_t read(char* data, size_t length) override {
    DWORD n = 0;
    if (!ReadFile(read_.get(), data, DWORD(length), &n, nullptr)) return -1;
    return int64_t(n);
  }

 private:
  std::wstring path_;
  UniqueHandle write_, read_;
};

// A leftover test file is a plain file: a link or junction planted under its name is
// removed as a name only (DeleteFileW never follows it).
void removeOld(const std::wstring& path) {
  const DWORD a = GetFileAttributesW(path.c_str());
  if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY)) return;
  DeleteFileW(path.c_str());
}

class WindowsDrives final : public Drives {
 public:
  std::vector<DriveFacts> list() override {
    std::string system = envText(L"SystemDrive");
    for (char& c : system) c = char(std::towupper(static_cast<unsigned char>(c)));
    if (system.empty()) system = "C:";
    std::vector<DriveFacts> out;
    for (const std::string& letter : driveLetters(uint32_t(GetLogicalDrives()))) {
      DriveFacts d;
      d.letter = letter;
      d.root = letter + "\\";
      d.isSystem = letter == system;
      const std::wstring root = u16(d.root);
      d.type = int(GetDriveTypeW(root.c_str()));
      if (d.type == DRIVE_REMOVABLE || d.type == DRIVE_FIXED) {
        ULARGE_INTEGER avail{}, total{};
        if (GetDiskFreeSpaceExW(root.c_str(), &avail, &total, nullptr)) {
          d.free = avail.QuadPart;
          d.total = total.QuadPart;
        }
        wchar_t label[261] = {}, fs[261] = {};
        DWORD serial = 0;
        if (GetVolumeInformationW(root.c_str(), label, 261, &serial, nullptr, nullptr, fs, 261)) {
          d.label = utf16At(label);
          d.fs = utf16At(fs);
          d.serial = volumeSerialText(serial);
        }
      }
      out.push_back(std::move(d));
    }
    return out;
  }

  std::unique_ptr<TestFile> createTestFile(const DriveFacts& drive) override {
    const std::string folder = testFolder(drive);
    if (folder.empty()) return nullptr;
    const std::wstring path = u16(folder + kTestFileName);
    // A new file only: an old one (or whatever another user put under the name in a
    // shared root) is removed as a name first, never written through.
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH | FILE_FLAG_NO_BUFFERING;
    UniqueHandle h(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, flags, nullptr));
    if (!h && GetLastError() == ERROR_FILE_EXISTS) {
      removeOld(path);
      h.reset(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, flags, nullptr));
    }
    if (!h) return nullptr;
    return std::make_unique<WindowsTestFile>(path, std::move(h));
  }

  void removeLeftovers() override {
    for (const DriveFacts& d : list()) {
      if (d.total == 0) continue;  // not a fixed or removable drive with a volume in it
      const std::string folder = testFolder(d);
      if (!folder.empty()) removeOld(u16(folder + kTestFileName));
    }
  }
};

}  // namespace

std::unique_ptr<Drives> makeDrives() { return std::make_unique<WindowsDrives>(); }

}  // namespace os::win
