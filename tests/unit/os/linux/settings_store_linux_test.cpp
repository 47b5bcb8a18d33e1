// Save failures that need Linux file-system features to arrange.
#include <gtest/gtest.h>

#include <filesystem>

#include "settings/settings_json.h"
#include "settings/settings_store.h"
#include "unit/app/settings_samples.h"
#include "util/paths.h"

namespace {

namespace fs = std::filesystem;

// The temporary file's name leads nowhere: the write fails, and the half-made
// temporary must not be renamed over the good file.
TEST(SettingsStoreLinux, WriteFailureNeverReplacesTheFile) {
  settings_samples::TempFolder dir;
  app::SettingsStore store(dir.str());
  store.with([](app::Settings& s) { s.LastOllamaModel = "before"; });
  std::string before;
  ASSERT_TRUE(util::readFile(util::pathText(dir.path() / "settings.json"), before));

  fs::create_symlink(dir.path() / "missing" / "folder" / "file", dir.path() / "settings.json.tmp");
  store.with([](app::Settings& s) { s.LastOllamaModel = "after"; });

  std::string now;
  ASSERT_TRUE(util::readFile(util::pathText(dir.path() / "settings.json"), now));
  EXPECT_EQ(now, before);
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.path() / "settings.json")));
}

}  // namespace
