// Saving the settings next to what else may stand in the folder: links, old temporary
// files, a folder in the file's place. Needs Linux file-system features to arrange.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "settings/settings_json.h"
#include "settings/settings_store.h"
#include "unit/app/settings_samples.h"
#include "util/paths.h"

namespace {

namespace fs = std::filesystem;

class SettingsStoreLinux : public ::testing::Test {
 protected:
  settings_samples::TempFolder dir;
  app::SettingsStore store{dir.str()};
  fs::path file() const { return dir.path() / "settings.json"; }
  fs::path tmp() const { return dir.path() / "settings.json.tmp"; }

  static void writeFile(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
  }
  static std::string read(const fs::path& p) {
    std::string text;
    util::readFile(util::pathText(p), text);
    return text;
  }
  std::string model() { return app::settingsFromJson(read(file())).LastOllamaModel; }
  static unsigned modeOf(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
  bool setModel(const std::string& name) {
    return store.with([&](app::Settings& s) { s.LastOllamaModel = name; });
  }
};

TEST_F(SettingsStoreLinux, ALinkPlantedAsTheTemporaryFileIsNeverWrittenThrough) {
  const fs::path victim = dir.path() / "victim";
  writeFile(victim, "precious");
  fs::permissions(victim, fs::perms(0644));
  fs::create_symlink(victim, tmp());
  EXPECT_TRUE(setModel("after"));
  EXPECT_EQ(read(victim), "precious");
  EXPECT_EQ(model(), "after");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file())));
  EXPECT_EQ(modeOf(file()), 0600u);
  EXPECT_FALSE(fs::exists(fs::symlink_status(tmp())));
}

TEST_F(SettingsStoreLinux, AnOldTemporaryFileLendsTheNewFileNeitherItsModeNorItsBytes) {
  writeFile(tmp(), std::string(100000, 'x'));
  fs::permissions(tmp(), fs::perms(0644));
  EXPECT_TRUE(setModel("fresh"));
  EXPECT_EQ(modeOf(file()), 0600u);
  EXPECT_EQ(model(), "fresh");
  EXPECT_EQ(read(file()).find('x' + std::string(50, 'x')), std::string::npos);
}

// What stands in the way can't be removed: the save fails, the good file stays, and the
// change is saved once the way is clear.
TEST_F(SettingsStoreLinux, AFailedSaveIsReportedKeepsTheFileAndIsSavedLater) {
  ASSERT_TRUE(setModel("before"));
  EXPECT_FALSE(store.pending());
  const std::string before = read(file());
  fs::create_directories(tmp() / "inside");

  EXPECT_FALSE(setModel("after"));
  EXPECT_TRUE(store.pending());
  EXPECT_EQ(read(file()), before);
  EXPECT_EQ(store.get().LastOllamaModel, "after") << "the change holds while it waits";

  fs::remove_all(tmp());
  EXPECT_TRUE(store.save());
  EXPECT_FALSE(store.pending());
  EXPECT_EQ(model(), "after");
}

TEST_F(SettingsStoreLinux, AFolderInTheFilesPlaceFailsEveryChangeUntilItGoes) {
  fs::create_directories(file());
  EXPECT_FALSE(setModel("one"));
  EXPECT_FALSE(setModel("two"));
  EXPECT_TRUE(store.pending());
  EXPECT_TRUE(fs::is_directory(file()));
  EXPECT_FALSE(fs::exists(tmp())) << "nothing is left behind";

  util::StopSource stop;
  std::thread retry([&] { store.retryPendingSaves(stop.token(), util::Millis(5)); });
  fs::remove(file());
  // Waits for the retry; the limit only guards against a hang.
  for (int i = 0; i < 4000 && store.pending(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  stop.requestStop();
  retry.join();
  EXPECT_FALSE(store.pending());
  EXPECT_EQ(model(), "two");
}

}  // namespace
