// The body sink: memory or a temporary file renamed into place once complete.
#include "os/http_body_sink.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "os/basics.h"

namespace os {

namespace {

// Paths are UTF-8 everywhere in the program; the file system wants them as such.
std::filesystem::path fsPath(const std::string& utf8) {
  // Built from a u8string so the bytes are read as UTF-8; a path made from a plain std::string
  // would use the system's narrow encoding instead, which on Windows is not UTF-8.
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

constexpr std::string_view kTempMark = ".part-";
// Six random bytes become twelve hex digits, the count leftoverTempFilesOf checks names against.
constexpr size_t kTempRandomBytes = 6;

bool isLowerHex(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A name beside the destination that no other download of the same file shares.
std::string tempNameFor(const std::string& target) {
  unsigned char r[kTempRandomBytes] = {};
  secureRandom(r, sizeof r);
  static const char hex[] = "0123456789abcdef";
  std::string suffix(kTempMark);
  // Each byte gives two digits, high nibble first: a byte of 167 (0xa7) becomes "a7".
  for (unsigned char b : r) {
    suffix += hex[b >> 4];
    suffix += hex[b & 15];
  }
  return target + suffix;
}

}  // namespace

// A folder that cannot be read leaves ec set and the loop never runs, so the answer is an empty
// list rather than an exception.
std::vector<std::string> leftoverTempFilesOf(const std::string& target) {
  const std::filesystem::path t = fsPath(target);
  const std::u8string name = t.filename().u8string();
  const std::string prefix = std::string(name.begin(), name.end()) + std::string(kTempMark);
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(t.parent_path(), ec)) {
    const std::u8string n8 = entry.path().filename().u8string();
    const std::string n(n8.begin(), n8.end());
    // A name qualifies only if its length is the prefix's plus twelve, it starts with the prefix
    // and it ends in lower-case hex; upper-case digits or eleven digits are passed over.
    if (n.size() != prefix.size() + 2 * kTempRandomBytes || n.compare(0, prefix.size(), prefix) != 0 ||
        !isLowerHex(std::string_view(n).substr(prefix.size())))
      continue;
    std::error_code typeError;  // a link of that name is left alone
    if (entry.symlink_status(typeError).type() != std::filesystem::file_type::regular) continue;
    const std::u8string p8 = entry.path().u8string();
    found.emplace_back(p8.begin(), p8.end());
  }
  return found;
}

HttpBodySink::HttpBodySink(std::string& memory, std::string saveTo, std::uint64_t cap)
    : memory_(memory), saveTo_(std::move(saveTo)), cap_(cap) {}

HttpBodySink::~HttpBodySink() { removeTemp(); }

bool HttpBodySink::openTemp() {
  // A second call reuses the first name and does not reopen, so a failed open stays failed for the
  // rest of this sink.
  if (!tempPath_.empty()) return file_.is_open();
  tempPath_ = tempNameFor(saveTo_);
  file_.open(fsPath(tempPath_), std::ios::binary | std::ios::trunc);
  return file_.is_open();
}

void HttpBodySink::removeTemp() {
  if (tempPath_.empty()) return;
  if (file_.is_open()) file_.close();
  std::error_code ec;
  std::filesystem::remove(fsPath(tempPath_), ec);
  tempPath_.clear();
}

HttpBodySink::Put HttpBodySink::put(const char* data, std::size_t n) {
  // The check compares n with the room left rather than computing size_ + n, which cannot wrap
  // around; size_ never exceeds cap_, so the subtraction cannot wrap either. Over the cap,
  // everything received so far is dropped too.
  if (n > cap_ - size_) {
    discard();
    return Put::tooLarge;
  }
  size_ += n;
  if (!toFile()) {
    memory_.append(data, n);
    return Put::ok;
  }
  if (!openTemp()) return Put::writeFailed;
  file_.write(data, std::streamsize(n));
  return file_ ? Put::ok : Put::writeFailed;
}

void HttpBodySink::discard() {
  removeTemp();
  memory_.clear();
  size_ = 0;
}

bool HttpBodySink::commit() {
  if (!toFile()) return true;
  // With no piece received, the temporary file is first created here, so an empty body still
  // yields an empty file.
  if (!openTemp()) return false;
  file_.close();
  if (file_.fail() || !replaceFile(tempPath_, saveTo_)) return false;
  // Clearing the name keeps the destructor's removeTemp from deleting the committed file; on any
  // failure it stays set and the temporary file is removed later.
  tempPath_.clear();
  return true;
}

}  // namespace os
