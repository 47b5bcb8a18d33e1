/*
 * Exercises the Linux SelfUpdate against a fresh folder for each test that holds a small
 * executable file standing in for the program. mayReplace decides whether a path may be replaced.
 * create, write and finish produce the new program file, swapIn renames old and new into place,
 * remove cleans up, and startCopy launches a program detached. inPackagedFolder is checked
 * separately for its path-prefix rules.
 */
#include "os/linux/self_update.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class LinuxSelfUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pid and test name keep parallel runs and separate tests out of each other's folders;
    // remove_all clears anything left by an earlier run.
    dir_ = fs::temp_directory_path() /
           ("quorvane-selfupdate-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    exe_ = (dir_ / "quorvane").string();
    std::ofstream(exe_) << "old program";
    fs::permissions(exe_, fs::perms(0755));
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
  std::string exe_;
  // The object is built with the fixture, before SetUp runs.
  std::unique_ptr<os::SelfUpdate> self_ = os::lnx::makeSelfUpdate();
};

TEST(LinuxPackagedFolders, UsrOptSnapVarAndBelow) {
  // A listed folder matches itself or anything below it, but only as whole leading components.
  for (const char* p :
       {"/usr/bin/quorvane", "/opt/q/quorvane", "/snap/q/1/quorvane", "/var/lib/q/q", "/usr"})
    EXPECT_TRUE(os::lnx::inPackagedFolder(p)) << p;
  // "/usrx" and "/variable" only share letters, and "/tmp/opt" has opt below the root, so none of
  // them match.
  for (const char* p :
       {"/home/u/.local/bin/quorvane", "/usrx/quorvane", "/tmp/opt/quorvane", "/variable/q"})
    EXPECT_FALSE(os::lnx::inPackagedFolder(p)) << p;
}

TEST_F(LinuxSelfUpdate, OnlyAnOwnWritableCopyOutsideThePackagedFolders) {
  EXPECT_TRUE(self_->mayReplace(exe_));
  EXPECT_FALSE(self_->mayReplace("/usr/bin/env"));
  EXPECT_FALSE(self_->mayReplace((dir_ / "missing").string()));
  EXPECT_FALSE(self_->mayReplace("quorvane"));  // not a full path
  // Root passes permission checks, so the read-only folder case means something only for other
  // users.
  if (::geteuid() != 0) {
    // Root may write anything: the write test shows only for a user.
    fs::permissions(dir_, fs::perms(0555));
    EXPECT_FALSE(self_->mayReplace(exe_));
    // Write access is restored so TearDown can delete the folder.
    fs::permissions(dir_, fs::perms(0755));
  }
}

TEST_F(LinuxSelfUpdate, NewProgramIsExecutableAndSwapsInKeepingTheOld) {
  // Under umask 077 a plain file would come out 0600; expecting 0755 shows that create sets the
  // mode itself.
  const mode_t old = ::umask(077);
  auto w = self_->create(exe_ + ".new");
  ::umask(old);
  ASSERT_TRUE(w);
  ASSERT_TRUE(w->write("new ", 4));
  ASSERT_TRUE(w->write("program", 7));
  ASSERT_TRUE(w->finish());
  struct stat st {};
  ASSERT_EQ(::stat((exe_ + ".new").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);

  // The arguments are the current path, the new file and the name the old program moves to.
  ASSERT_TRUE(self_->swapIn(exe_, exe_ + ".new", exe_ + ".old"));
  EXPECT_EQ(readAll(exe_), "new program");
  EXPECT_EQ(readAll(exe_ + ".old"), "old program");
  EXPECT_FALSE(fs::exists(exe_ + ".new"));
  self_->remove(exe_ + ".old");
  self_->remove(exe_ + ".old");  // a missing file is fine
  EXPECT_FALSE(fs::exists(exe_ + ".old"));
}

TEST_F(LinuxSelfUpdate, AFailedSwapLeavesTheOldProgramAndNothingElse) {
  // No new file to rename: the second step fails.
  EXPECT_FALSE(self_->swapIn(exe_, exe_ + ".new", exe_ + ".old"));
  EXPECT_EQ(readAll(exe_), "old program");
  // No backup is left behind, and the old program stays in place.
  EXPECT_FALSE(fs::exists(exe_ + ".old"));
  // A planted link at the new file's name is replaced, never written through.
  const std::string target = (dir_ / "target").string();
  std::ofstream(target) << "keep";
  fs::create_symlink(target, exe_ + ".new");
  auto w = self_->create(exe_ + ".new");
  ASSERT_TRUE(w);
  ASSERT_TRUE(w->write("x", 1));
  ASSERT_TRUE(w->finish());
  EXPECT_EQ(readAll(target), "keep");
  EXPECT_FALSE(fs::is_symlink(exe_ + ".new"));
}

TEST_F(LinuxSelfUpdate, StartsACopyOnItsOwn) {
  const std::string marker = (dir_ / "ran").string();
  const std::string script = (dir_ / "copy.sh").string();
  // The script writes a temporary file and renames it, so the marker only appears once it is
  // complete.
  std::ofstream(script) << "#!/bin/sh\necho \"$@\" > " << marker << ".tmp\nmv " << marker << ".tmp "
                        << marker << "\n";
  fs::permissions(script, fs::perms(0755));
  ASSERT_TRUE(self_->startCopy(script, {"--after-install", "--background"}));
  // 2000 waits of 10 ms give at most 20 s.
  for (int i = 0; i < 2000 && !fs::exists(marker); ++i)
    ::usleep(10000);  // wait for the file, up to 20 s
  EXPECT_EQ(readAll(marker), "--after-install --background\n");
  // A program that does not exist makes startCopy return false.
  EXPECT_FALSE(self_->startCopy((dir_ / "missing").string(), {}));
}

}  // namespace
