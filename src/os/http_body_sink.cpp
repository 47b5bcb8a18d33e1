// The body sink: memory or a temporary file renamed into place once complete.
#include "os/http_body_sink.h"

#include <filesystem>
#include <system_error>

#include "os/basics.h"

namespace os {

namespace {

// Paths are UTF-8 everywhere in the program; the file system wants them as such.
std::filesystem::path fsPath(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// A name beside the destination that no other download of the same file shares.
std::string tempNameFor(const std::string& target) {
  unsigned char r[6] = {};
  secureRandom(r, sizeof r);
  static const char hex[] = "0123456789abcdef";
  std::string suffix = ".part-";
  for (unsigned char b : r) {
    suffix += hex[b >> 4];
    suffix += hex[b & 15];
  }
  return target + suffix;
}

}  // namespace

HttpBodySink::HttpBodySink(std::string& memory, std::string saveTo, std::uint64_t cap)
    : memory_(memory), saveTo_(std::move(saveTo)), cap_(cap) {}

HttpBodySink::~HttpBodySink() { removeTemp(); }

bool HttpBodySink::openTemp() {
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
  if (!openTemp()) return false;
  file_.close();
  if (file_.fail() || !replaceFile(tempPath_, saveTo_)) return false;
  tempPath_.clear();
  return true;
}

}  // namespace os
