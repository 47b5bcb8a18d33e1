/*
 * Tests the Linux side of Ollama's settings and programs against files built in a ScratchFolder.
 * makeUserEnvironment is checked as a reader of an /etc/environment file and of environment.d
 * folders in systemd's order, and as a writer of only its own file there. makeOllamaPrograms is
 * given a /proc folder, a list of search folders and a program name; it is checked on finding the
 * server, starting it with exactly the given environment, and stopping only processes of that
 * name. Waits poll in steps of 10 ms for up to 60 s.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ai/ollama_settings.h"
#include "os/linux/file_read.h"
#include "os/linux/ollama_programs.h"
#include "os/linux/user_environment.h"
#include "unit/os/linux/child_process.h"
#include "unit/os/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Returns s as readText left it. s starts empty and the result of the read is not checked.
std::string read(const std::string& path) {
  std::string s;
  os::lnx::readText(path, s);
  return s;
}

// Creates the parent folders first, so fixtures can name nested paths.
void write(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << text;
}

TEST(LinuxUserEnvironment, WritesOnlyItsOwnFileAtomically) {
  ostest::ScratchFolder dir;
  const std::string user = dir / "config/environment.d";
  // A file of the user's own in the same folder must come through every write unchanged.
  write(user + "/10-mine.conf", "KEEP=me\n");
  auto env = os::lnx::makeUserEnvironment(user, {}, dir / "home");
  // Set values are written in the order given. GONE, which asks for removal, adds nothing.
  env->write({{"OLLAMA_KEEP_ALIVE", "30m"}, {"OLLAMA_FLASH_ATTENTION", "1"}, {"GONE", std::nullopt}});
  const std::string own = user + "/" + os::lnx::kOllamaEnvironmentFile;
  EXPECT_EQ(read(own),
            "# Ollama's speed settings, written by Quorvane+.\nOLLAMA_KEEP_ALIVE=30m\n"
            "OLLAMA_FLASH_ATTENTION=1\n");
  EXPECT_EQ(read(user + "/10-mine.conf"), "KEEP=me\n");
  // Exactly two entries, the program's file and the user's, so the temporary file was renamed into
  // place.
  EXPECT_EQ(os::lnx::listDir(user).size(), 2u);  // no temporary file left behind

  // Values change in place, deletions go, and a value that would add a line is refused.
  env->write({{"OLLAMA_KEEP_ALIVE", std::nullopt},
              {"OLLAMA_FLASH_ATTENTION", "1"},
              {"OLLAMA_CONTEXT_LENGTH", "8192"},
              {"OLLAMA_HOST", "x\nEVIL=1"}});
  // The value holding a line break is left out, while the other values are still written.
  EXPECT_EQ(read(own),
            "# Ollama's speed settings, written by Quorvane+.\nOLLAMA_FLASH_ATTENTION=1\n"
            "OLLAMA_CONTEXT_LENGTH=8192\n");
  EXPECT_EQ(env->get("OLLAMA_CONTEXT_LENGTH"), "8192");
  // get also sees other files in the folder, such as KEEP from 10-mine.conf.
  EXPECT_EQ(env->get("KEEP"), "me");
  EXPECT_FALSE(env->get("OLLAMA_KEEP_ALIVE"));
  EXPECT_FALSE(env->get("EVIL"));

  // With every value deleted the file goes too.
  env->write({{"OLLAMA_FLASH_ATTENTION", std::nullopt}, {"OLLAMA_CONTEXT_LENGTH", std::nullopt}});
  EXPECT_FALSE(fs::exists(own));
  EXPECT_TRUE(fs::exists(user + "/10-mine.conf"));
}

TEST(LinuxUserEnvironment, ReadsTheFoldersInSystemdsOrder) {
  ostest::ScratchFolder dir;
  const std::string user = dir / "user", sys = dir / "sys";
  // The files are applied in name order across both folders. 20-base comes before 60-models, so
  // ${OLLAMA_MODELS} expands to /srv/models, and 90-late sees BASE.
  write(sys + "/20-base.conf", "OLLAMA_MODELS=/srv/models\nBASE=/b\n");
  write(sys + "/90-late.conf", "LATE=${BASE}/late\n");
  write(sys + "/40-shadowed.conf", "SHADOW=system\n");
  write(user + "/40-shadowed.conf", "SHADOW=user\n");
  write(user + "/60-models.conf", "OLLAMA_MODELS=${OLLAMA_MODELS}/mine\n");
  auto env = os::lnx::makeUserEnvironment(user, {sys}, "/home/u");
  EXPECT_EQ(env->get("OLLAMA_MODELS"), "/srv/models/mine");
  EXPECT_EQ(env->get("SHADOW"), "user");  // the user's file of that name hides the system's
  EXPECT_EQ(env->get("LATE"), "/b/late");
  // get sees only what the files set. processEnvironment also carries this process's own
  // variables, such as PATH.
  EXPECT_FALSE(env->get("PATH"));  // set in the process, not in any file
  EXPECT_EQ(env->home(), "/home/u");
  bool sawPath = false;
  for (const auto& e : env->processEnvironment()) sawPath |= e.rfind("PATH=", 0) == 0;
  EXPECT_TRUE(sawPath);
}

TEST(LinuxUserEnvironment, EtcEnvironmentComesFirstAndIsNeverWritten) {
  ostest::ScratchFolder dir;
  const std::string user = dir / "user", sys = dir / "sys", etc = dir / "etc-environment";
  // Covers a quoted value with a blank, an export prefix, a trailing comment and a line that is
  // not an assignment, which must be ignored.
  const std::string etcText =
      "# set for every user\n"
      "OLLAMA_MODELS=\"/srv/shared models\"\n"
      "export OLLAMA_FLASH_ATTENTION=1\n"
      "OLLAMA_KV_CACHE_TYPE=q8_0 # leaner cache\n"
      "OLLAMA_MAX_LOADED_MODELS=1\n"
      "BASE=/b\n"
      "not an assignment\n";
  write(etc, etcText);
  write(sys + "/30-late.conf", "OLLAMA_MAX_LOADED_MODELS=2\n");
  write(user + "/60-mine.conf", "DERIVED=${BASE}/x\nOLLAMA_CONTEXT_LENGTH=8192\n");
  auto env = os::lnx::makeUserEnvironment(user, {sys}, "/home/u", etc);
  EXPECT_EQ(env->get("OLLAMA_MODELS"), "/srv/shared models");
  EXPECT_EQ(env->get("OLLAMA_FLASH_ATTENTION"), "1");
  EXPECT_EQ(env->get("OLLAMA_KV_CACHE_TYPE"), "q8_0");
  EXPECT_EQ(env->get("OLLAMA_MAX_LOADED_MODELS"), "2");  // environment.d is applied after it
  EXPECT_EQ(env->get("DERIVED"), "/b/x");
  EXPECT_FALSE(env->get("not"));

  // The speed settings the server would see, read back through the same reads.
  const ai::OllamaSettings seen = ai::settingsFromValues([&](const std::string& n) { return env->get(n); });
  EXPECT_TRUE(seen.FlashAttention);
  EXPECT_TRUE(seen.SmallerCache);
  EXPECT_FALSE(seen.OneModel);
  EXPECT_EQ(seen.ContextLength, 8192);

  // The program's own values go to its file; the system file stays as it was.
  env->write({{"OLLAMA_KV_CACHE_TYPE", std::nullopt}, {"OLLAMA_KEEP_ALIVE", "30m"}});
  EXPECT_EQ(read(etc), etcText);
  EXPECT_EQ(env->get("OLLAMA_KEEP_ALIVE"), "30m");
  EXPECT_EQ(env->get("OLLAMA_KV_CACHE_TYPE"), "q8_0");

  // Without the file, or with it unreadable, only environment.d counts.
  auto without = os::lnx::makeUserEnvironment(user, {sys}, "/home/u", dir / "missing");
  EXPECT_FALSE(without->get("OLLAMA_MODELS"));
  EXPECT_EQ(without->get("OLLAMA_MAX_LOADED_MODELS"), "2");
}

TEST(LinuxOllamaPrograms, FindsTheServerOnAbsolutePathFolders) {
  ostest::ScratchFolder dir;
  // The file in a is not executable and "relative" is not an absolute folder, so only b's copy
  // qualifies.
  write(dir / "a/ollama", "#!/bin/sh\n");  // not executable
  write(dir / "b/ollama", "#!/bin/sh\n");
  ::chmod((dir / "b/ollama").c_str(), 0755);
  auto p = os::lnx::makeOllamaPrograms("/proc", "relative:" + (dir / "a") + ":" + (dir / "b"));
  EXPECT_EQ(p->serverPath(), dir / "b/ollama");
  EXPECT_EQ(p->trayAppPath(), "");
  // The third argument names the program to look for. No file of that name exists in a, so the
  // path is empty.
  auto none = os::lnx::makeOllamaPrograms("/proc", dir / "a", "qv-no-such-program");
  EXPECT_EQ(none->serverPath(), "");
}

// A copy of `sleep` under a name no other process on the machine has.
std::string busyCopy(const ostest::ScratchFolder& dir, std::string& name) {
  // The pid modulo 100000 keeps the name at eight characters (pid 1234567 gives "qvo34567"),
  // within the kernel's limit on command names.
  name = "qvo" + std::to_string(::getpid() % 100000);
  const std::string path = dir / name;
  fs::copy_file("/usr/bin/sleep", path);
  ::chmod(path.c_str(), 0755);
  return path;
}

// Polls waitpid without blocking every 10 ms for up to 60 s. It is true only once this call has
// reaped that child.
bool gone(pid_t pid) {
  int status = 0;
  const auto end = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < end) {
    pid_t w = ::waitpid(pid, &status, WNOHANG);
    if (w == pid) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

TEST(LinuxOllamaPrograms, StopEndsOnlyProcessesOfThatName) {
  ostest::ScratchFolder dir;
  std::string name;
  const std::string path = busyCopy(dir, name);
  testing_linux::Child busy({path, "300"});
  testing_linux::Child other({"/usr/bin/sleep", "300"});
  ASSERT_GT(busy.pid(), 0);
  // Wait until the child runs the copy (its command name is the copy's).
  std::string stat;
  // Right after the fork the child still carries this process's name, so this waits up to 6000 ×
  // 10 ms for the copy's name to appear in parentheses.
  for (int i = 0; i < 6000; ++i) {
    os::lnx::readText("/proc/" + std::to_string(busy.pid()) + "/stat", stat);
    if (stat.find("(" + name + ")") != std::string::npos) break;
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_NE(stat.find("(" + name + ")"), std::string::npos);

  // dir / "" is the folder with a trailing slash. name is the program whose processes are stopped.
  auto p = os::lnx::makeOllamaPrograms("/proc", dir / "", name);
  EXPECT_TRUE(p->stopRunning());
  EXPECT_TRUE(gone(busy.pid()));
  // waitpid returns 0 for a child that is still running, so the plain sleep was left alone.
  EXPECT_EQ(::waitpid(other.pid(), nullptr, WNOHANG), 0);  // still running
  EXPECT_FALSE(p->stopRunning());  // none of ours is left
}

TEST(LinuxOllamaPrograms, StartsWithExactlyTheGivenEnvironmentAndIsReaped) {
  ostest::ScratchFolder dir;
  const std::string out = dir / "env.txt";
  write(dir / "ollama", "#!/bin/sh\n/usr/bin/env > '" + out + ".tmp'\necho \"$@\" >> '" + out +
                            ".tmp'\nmv '" + out + ".tmp' '" + out + "'\n");
  ::chmod((dir / "ollama").c_str(), 0755);
  auto p = os::lnx::makeOllamaPrograms("/proc", dir / "");
  ASSERT_TRUE(p->start(p->serverPath(), {"serve"}, {"OLLAMA_KEEP_ALIVE=30m", "A=b c"}, false));
  std::string text;
  for (int i = 0; i < 6000 && !fs::exists(out); ++i) std::this_thread::sleep_for(10ms);
  text = read(out);
  EXPECT_NE(text.find("OLLAMA_KEEP_ALIVE=30m\n"), std::string::npos);
  EXPECT_NE(text.find("A=b c\n"), std::string::npos);
  // No PATH appears because the child gets only the listed variables.
  EXPECT_EQ(text.find("PATH="), std::string::npos);  // nothing of ours beyond the list
  EXPECT_NE(text.find("serve\n"), std::string::npos);
  // The ended child is reaped: no child of ours named "ollama" stays behind as a zombie.
  bool zombie = true;
  // Scans /proc for processes named "(ollama)" whose parent is this process. close + 4 skips ") ",
  // the state letter and a blank, so "123 (ollama) Z 456" yields 456.
  for (int i = 0; i < 6000 && zombie; ++i) {
    zombie = false;
    for (const auto& pid : os::lnx::listDir("/proc")) {
      std::string stat;
      if (!os::lnx::readText("/proc/" + pid + "/stat", stat, 4096)) continue;
      size_t close = stat.rfind(')');
      if (stat.find("(ollama)") == std::string::npos || close == std::string::npos) continue;
      int ppid = std::atoi(stat.c_str() + close + 4);
      if (ppid == ::getpid()) zombie = true;
    }
    if (zombie) std::this_thread::sleep_for(10ms);
  }
  EXPECT_FALSE(zombie);
  // Starting a program that does not exist fails.
  EXPECT_FALSE(p->start(dir / "missing", {}, {}, false));
}

}  // namespace
