// A whole update on the Windows backend under Wine: the signature checked and the archive
// read with the libraries linked into the program, the new program put in place of a copy
// of this test program with the system's renames, and the new copy started with the
// restart switches (it records them). The release server is the in-memory one of the
// updater's unit tests: WinHTTP under Wine trusts no authority a test could add.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "fakes/fake_registry.h"
#include "fakes/manual_clock.h"
#include "os/windows/self_update.h"
#include "os/windows/text.h"
#include "shell/update_crypto.h"
#include "shell/updater.h"
#include "support.h"
#include "unit/shell/update_fake_server.h"
#include "unit/shell/update_test_support.h"
#include "util/paths.h"

namespace {

constexpr char kServer[] = "https://updates.test:8443";
constexpr char kSite[] = "https://site.test/";
constexpr char kZipURL[] = "https://site.test/files/quorvane-3.72.zip";

std::string readAll(const std::string& path) {
  std::ifstream f(util::fsPath(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

void writeAll(const std::string& path, const std::string& bytes) {
  std::ofstream(util::fsPath(path), std::ios::binary) << bytes;
}

std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(util::fsPath(folder)))
    names.push_back(util::pathText(e.path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

class UpdateWine : public ::testing::Test {
 protected:
  void SetUp() override {
    exe_ = tmp_.path() + "\\Quorvane+.exe";
    oldProgram_ = readAll(wintest::selfPath());
    ASSERT_GT(oldProgram_.size(), 1u << 20);
    writeAll(exe_, oldProgram_);
    // The release: this test program with a mark of its own, so the copies differ.
    newProgram_ = oldProgram_ + "\nQUORVANE-WINE-UPDATE-3.72\n";
    const std::string zip = updtest::makeZip(
        {{"Quorvane+ 3.72/README.txt", "read me"}, {"Quorvane+ 3.72/Quorvane+.exe", newProgram_}});
    shell::Sha256 sha;
    sha.add(zip.data(), zip.size());
    const util::json manifest = {{"windows",
                                  {{"version", "3.72"},
                                   {"url", kZipURL},
                                   {"sha256", sha.hex()},
                                   {"size", zip.size()},
                                   {"notes", "Faster."}}}};
    const std::string text = manifest.dump();
    server_.answers[std::string(kServer) + "/update/latest.json"] = {200, text};
    server_.answers[std::string(kServer) + "/update/latest.sig"] = {200, signer_.signHex(text)};
    server_.answers[kZipURL] = {200, zip};
    log_ = logs_.path() + "\\restart.log";
    // Only the copy this test starts sees it; it goes before the test ends.
    ASSERT_TRUE(SetEnvironmentVariableW(L"QUORVANE_TEST_RESTART_LOG", os::win::u16(log_).c_str()));
  }
  void TearDown() override { SetEnvironmentVariableW(L"QUORVANE_TEST_RESTART_LOG", nullptr); }

  shell::UpdaterSetup setup(const std::string& version) {
    shell::UpdaterSetup s;
    s.config.server = kServer;
    s.config.site = kSite;
    s.config.publicKeyHex = signer_.publicHex();
    s.version = version;
    s.systemName = "Windows";
    s.releaseKey = "windows";
    s.programName = "Quorvane+.exe";
    s.exePath = exe_;
    s.http = &server_;
    s.registry = &registry_;
    s.self = self_.get();
    s.clock = &clock_;
    s.balloon = [this](const std::string& title, const std::string&) {
      balloons_.push_back(title);
    };
    s.quit = [this] { ++quits_; };
    s.startTask = [](std::string, std::function<void()>) {};
    return s;
  }

  wintest::TempDir tmp_, logs_;  // the program's folder; what its new copy records
  std::string exe_, log_, oldProgram_, newProgram_;
  updtest::Signer signer_;
  updtest::FakeUpdateServer server_;
  fakes::FakeRegistry registry_;
  fakes::ManualClock clock_;
  std::unique_ptr<os::SelfUpdate> self_ = os::win::makeSelfUpdate();
  std::vector<std::string> balloons_;
  int quits_ = 0;
};

TEST_F(UpdateWine, TheNewProgramTakesTheOldOnesPlaceAndStartsWithTheRestartSwitches) {
  shell::Updater updater(setup("3.71"));
  updater.checkForUpdate(true);
  EXPECT_EQ(updater.updateInfo()["status"], "Downloading Quorvane+ 3.72…");
  ASSERT_EQ(quits_, 1) << "the old copy ends once the new one started";
  EXPECT_EQ(balloons_, std::vector<std::string>{"Quorvane+ updated to 3.72"});
  EXPECT_TRUE(readAll(exe_) == newProgram_) << "the program's bytes are the release's";
  EXPECT_TRUE(readAll(exe_ + ".old") == oldProgram_) << "the old program kept aside";
  EXPECT_EQ(namesIn(tmp_.path()), (std::vector<std::string>{"Quorvane+.exe", "Quorvane+.exe.old"}));

  // The new copy ran from the program's own path with both switches.
  ASSERT_TRUE(wintest::waitFor([&] { return wintest::fileExists(log_ + ".done"); }));
  const std::string recorded = readAll(log_);
  const std::string firstLine = recorded.substr(0, recorded.find('\n'));
  EXPECT_EQ(os::win::u16(firstLine).size(), os::win::u16(exe_).size());
  EXPECT_EQ(_wcsicmp(os::win::u16(firstLine).c_str(), os::win::u16(exe_).c_str()), 0) << firstLine;
  EXPECT_EQ(recorded.substr(recorded.find('\n') + 1), "15:--after-install\n12:--background\n");

  // The new copy's start removes the old program.
  std::filesystem::remove(util::fsPath(log_));
  std::filesystem::remove(util::fsPath(log_ + ".done"));
  shell::Updater next(setup("3.72"));
  next.startUpdater();
  EXPECT_EQ(namesIn(tmp_.path()), std::vector<std::string>{"Quorvane+.exe"});
  EXPECT_TRUE(readAll(exe_) == newProgram_);
}

TEST_F(UpdateWine, AProgramFileThatCannotBeMovedStaysAsItWas) {
  // Held open without leave to delete or rename, as a scanner might hold it.
  HANDLE held = CreateFileW(os::win::u16(exe_).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  shell::Updater updater(setup("3.71"));
  updater.checkForUpdate(true);
  CloseHandle(held);
  EXPECT_EQ(updater.updateInfo()["status"],
            "Version 3.72 is available. "
            "This copy can't replace itself here – click Download to get it.");
  EXPECT_EQ(server_.requests().size(), 3u) << "it got as far as the download";
  EXPECT_EQ(quits_, 0);
  EXPECT_TRUE(readAll(exe_) == oldProgram_);
  EXPECT_EQ(namesIn(tmp_.path()), std::vector<std::string>{"Quorvane+.exe"});
  EXPECT_FALSE(wintest::fileExists(log_)) << "nothing was started";
}

}  // namespace
