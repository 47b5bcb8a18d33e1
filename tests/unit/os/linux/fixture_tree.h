#pragma once
// A copy of a fixture tree in a temporary folder, so that a test can change files
// between two readings. Files are rewritten in place: readers keep them open.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace testing_linux {

// Git keeps no empty folders, yet an empty folder means something in these trees (a
// process that ended, a machine without batteries): they are listed in "empty-dirs"
// and made before the first use.
inline void makeEmptyFolders() {
  static const bool done = [] {
    std::string base = std::string(QUORVANE_FIXTURES) + "/linux/";
    std::ifstream list(base + "empty-dirs");
    std::string rel;
    std::error_code ec;
    while (std::getline(list, rel))
      if (!rel.empty()) std::filesystem::create_directories(base + rel, ec);
    return true;
  }();
  (void)done;
}

inline std::string fixture(const std::string& name) {
  makeEmptyFolders();
  return std::string(QUORVANE_FIXTURES) + "/linux/" + name + "/";
}

class FixtureCopy {
 public:
  explicit FixtureCopy(const std::string& name) {
    namespace fs = std::filesystem;
    char tmpl[] = "/tmp/quorvane-fixture-XXXXXX";
    dir_ = std::string(::mkdtemp(tmpl)) + "/";
    fs::copy(fixture(name), dir_, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }
  ~FixtureCopy() { std::filesystem::remove_all(dir_); }
  FixtureCopy(const FixtureCopy&) = delete;
  FixtureCopy& operator=(const FixtureCopy&) = delete;

  const std::string& root() const { return dir_; }
  void write(const std::string& rel, const std::string& text) {
    std::ofstream out(dir_ + rel, std::ios::binary | std::ios::trunc);
    out << text;
  }

 private:
  std::string dir_;
};

}  // namespace testing_linux
