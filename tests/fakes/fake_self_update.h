#pragma once
// Replacing the program's file with real files in a test folder, through std::filesystem,
// with failures a test can ask for and a record of the copies started.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "os/self_update.h"

namespace fakes {

class FakeSelfUpdate final : public os::SelfUpdate {
 public:
  bool allowed = true;          // mayReplace's answer
  bool failCreate = false;      // the new file can't be made
  size_t diskSpace = SIZE_MAX;  // bytes a new file may hold before the disk is "full"
  bool failSwap = false;        // the rename into place fails: the old program goes back
  bool failStart = false;
  std::vector<std::vector<std::string>> started;  // the arguments of each copy started

  // Back to no failures and no copies started.
  void clear() {
    allowed = true;
    failCreate = failSwap = failStart = false;
    diskSpace = SIZE_MAX;
    started.clear();
  }

  bool mayReplace(const std::string&) override { return allowed; }

  std::unique_ptr<os::ProgramFileWriter> create(const std::string& path) override {
    if (failCreate) return nullptr;
    return std::make_unique<Writer>(path, diskSpace);
  }

  bool swapIn(const std::string& exe, const std::string& newFile,
              const std::string& oldFile) override {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::remove(oldFile, ec);
    fs::rename(exe, oldFile, ec);
    if (ec) {
      fs::remove(newFile, ec);
      return false;
    }
    if (!failSwap) {
      fs::rename(newFile, exe, ec);
      if (!ec) return true;
    }
    fs::rename(oldFile, exe, ec);
    fs::remove(newFile, ec);
    return false;
  }

  void remove(const std::string& path) override {
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }

  bool startCopy(const std::string& exe, const std::vector<std::string>& args) override {
    std::lock_guard lock(mu_);
    if (failStart) return false;
    std::vector<std::string> call{exe};
    call.insert(call.end(), args.begin(), args.end());
    started.push_back(call);
    return true;
  }

 private:
  class Writer final : public os::ProgramFileWriter {
   public:
    Writer(const std::string& path, size_t space) : out_(path, std::ios::binary), space_(space) {}
    bool write(const char* data, size_t n) override {
      if (n > space_) return false;
      space_ -= n;
      out_.write(data, static_cast<std::streamsize>(n));
      return static_cast<bool>(out_);
    }
    bool finish() override {
      out_.close();
      return !out_.fail();
    }

   private:
    std::ofstream out_;
    size_t space_;
  };
  std::mutex mu_;
};

}  // namespace fakes
