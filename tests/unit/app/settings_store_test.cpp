/*
 * Tests SettingsStore, which keeps one settings record in memory and a settings.json file in its
 * folder in step with it. Each test gets its own temporary folder with a store over it. The tests
 * cover loading a missing, broken, oversized or unreadable file, and with() writing the whole
 * record at once by way of settings.json.tmp. They also check that locked() changes the record
 * without writing until save(), that get() returns an independent copy, and that concurrent with()
 * calls lose nothing.
 */
#include "settings/settings_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "settings/settings_json.h"
#include "unit/app/settings_samples.h"
#include "util/paths.h"

namespace {

namespace fs = std::filesystem;
using app::Settings;
using app::SettingsStore;

class SettingsStoreTest : public ::testing::Test {
 protected:
  settings_samples::TempFolder dir;
  // Members are built in declaration order, so dir exists before the store takes its path.
  SettingsStore store{dir.str()};

  fs::path file() const { return dir.path() / "settings.json"; }
  fs::path tmp() const { return dir.path() / "settings.json.tmp"; }

  void writeFile(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  std::string readFile(const fs::path& p) {
    std::string text;
    util::readFile(util::pathText(p), text);
    return text;
  }
  // Parses the file as it is on disk, apart from the store's in-memory record.
  Settings onDisk() { return app::settingsFromJson(readFile(file())); }
};

TEST_F(SettingsStoreTest, NoFileIsAFirstRunWithDefaults) {
  store.load();
  Settings s = store.get();
  // Equality with Settings{} alone would pass with any defaults; the checks below pin the default
  // values themselves.
  EXPECT_TRUE(s == Settings{});
  EXPECT_TRUE(s.Autopilot && s.AutoOff && s.PauseHelpers && s.KeepAwake && s.PowerMode &&
              s.GPUPreference && s.MatchWallpaper && s.NetAlerts && s.LearnRestarts);
  EXPECT_FALSE(s.AutoUpdateOff);
  EXPECT_FALSE(s.WidgetOn);
  EXPECT_EQ(s.HeatLimitC, 95);
  EXPECT_FALSE(fs::exists(file()));  // loading alone writes nothing
}

TEST_F(SettingsStoreTest, ChangeIsWrittenAtOnceInTheFileFormat) {
  store.load();
  store.with([](Settings& s) { s.WidgetOn = true; });
  Settings expected;
  expected.WidgetOn = true;
  // The whole file must equal settingsText of the record, so the written text is exactly that
  // function's output.
  EXPECT_EQ(readFile(file()), app::settingsText(expected));
  EXPECT_FALSE(fs::exists(tmp()));
}

TEST_F(SettingsStoreTest, LoadReadsWhatWasSaved) {
  store.with([](Settings& s) { s = settings_samples::fullSettings(); });
  // A second store over the same folder knows only what is on disk, so equality proves the file
  // round trip.
  SettingsStore again(dir.str());
  again.load();
  EXPECT_TRUE(again.get() == settings_samples::fullSettings());
}

TEST_F(SettingsStoreTest, NullKnownNetAppsIsSavedAsEmptyTableAtNextChange) {
  writeFile(file(), R"({"knownNetApps": null, "widgetOn": true})");
  store.load();
  EXPECT_TRUE(store.get().KnownNetApps.empty());
  EXPECT_TRUE(store.get().WidgetOn);
  store.with([](Settings& s) { s.Autopilot = false; });
  std::string text = readFile(file());
  // The searches expect two-space indentation, one key per line and trailing commas, so both keys
  // sit inside the object rather than at its end.
  EXPECT_NE(text.find("\n  \"knownNetApps\": {},\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n  \"widgetOn\": true,\n"), std::string::npos) << text;
}

TEST_F(SettingsStoreTest, BrokenFileLoadsAsDefaultsAndNextChangeOverwritesIt) {
  const std::string full = app::settingsText(settings_samples::fullSettings());
  // The cases are an empty file, an unclosed object, an array instead of an object, plain text,
  // and the first third of a valid file.
  const std::string cases[] = {"", R"({"autopilot": false,)", "[]", "not json at all",
                               full.substr(0, full.size() / 3)};
  for (const auto& broken : cases) {
    SCOPED_TRACE(broken.substr(0, 40));
    writeFile(file(), broken);
    // The same store is reused, so each load must replace the previous iteration's record with the
    // defaults.
    store.load();
    EXPECT_TRUE(store.get() == Settings{});
    store.with([](Settings& s) { s.RestartCount = 7; });
    Settings expected;
    expected.RestartCount = 7;
    EXPECT_EQ(readFile(file()), app::settingsText(expected));
  }
}

TEST_F(SettingsStoreTest, UnreadableOrOversizedFileIsAFirstRun) {
  // A file far larger than any settings the program writes (sparse, so it costs nothing).
  writeFile(file(), R"({"autopilot": false})");
  // The file is grown past the limit, so its contents are never read and Autopilot keeps its
  // default of true.
  fs::resize_file(file(), app::kMaxSettingsFileBytes + 1);
  store.load();
  EXPECT_TRUE(store.get().Autopilot);

  // "settings.json" that is a folder.
  fs::remove(file());
  // A folder at the file's path cannot be read as a file.
  fs::create_directory(file());
  store.load();
  EXPECT_TRUE(store.get() == Settings{});
}

TEST_F(SettingsStoreTest, StaleTempFileIsOverwritten) {
  // The stale file is far larger than the new text, so a write that failed to truncate would leave
  // extra bytes behind.
  writeFile(tmp(), std::string(100000, 'x'));
  store.with([](Settings& s) { s.FirstRunDone = true; });
  EXPECT_FALSE(fs::exists(tmp()));
  EXPECT_TRUE(onDisk().FirstRunDone);
  EXPECT_EQ(readFile(file()), app::settingsText(store.get()));
}

TEST_F(SettingsStoreTest, FailedWriteLeavesTheOldFileIntact) {
  store.with([](Settings& s) { s.LastOllamaModel = "before"; });
  const std::string before = readFile(file());

  // A folder at the temporary path makes the write fail before settings.json is replaced.
  fs::create_directory(tmp());  // the temporary file cannot be written now
  store.with([](Settings& s) { s.LastOllamaModel = "after"; });
  EXPECT_EQ(readFile(file()), before);
  EXPECT_EQ(store.get().LastOllamaModel, "after");  // the record itself changed

  fs::remove(tmp());
  // save writes the current record again, so the change that failed to reach disk gets there now.
  store.save();
  EXPECT_EQ(onDisk().LastOllamaModel, "after");
}

TEST_F(SettingsStoreTest, SaveRecreatesAMissingFolder) {
  // This removes the store's folder itself, not just the file.
  fs::remove_all(dir.path());
  store.with([](Settings& s) { s.WidgetOn = true; });
  EXPECT_TRUE(onDisk().WidgetOn);
}

TEST_F(SettingsStoreTest, SnapshotSharesNothingWithTheStoredRecord) {
  store.with([](Settings& s) {
    s.Learned.emplace();
    (*s.Learned)["a.exe"].Boosts = 1;
    s.KnownNetApps["a.exe"] = true;
  });
  Settings snap = store.get();
  store.with([](Settings& s) {
    (*s.Learned)["a.exe"].Boosts = 2;
    (*s.Learned)["b.exe"].Boosts = 1;
    s.KnownNetApps.clear();
  });
  // The snapshot still holds the values from the moment get() was called.
  EXPECT_EQ(snap.Learned->at("a.exe").Boosts, 1);
  EXPECT_EQ(snap.Learned->size(), 1u);
  EXPECT_EQ(snap.KnownNetApps.size(), 1u);

  // Clearing the snapshot's table leaves the store's two entries untouched.
  snap.Learned->clear();
  EXPECT_EQ(store.get().Learned->size(), 2u);
}

TEST_F(SettingsStoreTest, LockedReadsAndChangesUnderTheLock) {
  // locked hands the lambda's return value back to the caller.
  bool had = store.locked([](Settings& s) {
    bool known = s.KnownNetApps.count("new.exe") > 0;
    s.KnownNetApps["new.exe"] = true;
    return known;
  });
  EXPECT_FALSE(had);
  EXPECT_FALSE(fs::exists(file()));  // nothing written until the caller saves
  store.save();
  EXPECT_EQ(onDisk().KnownNetApps.count("new.exe"), 1u);
  // locked also accepts a lambda that takes const Settings&.
  EXPECT_TRUE(store.locked([](const Settings& s) { return s.KnownNetApps.count("new.exe") > 0; }));
}

TEST_F(SettingsStoreTest, ConcurrentChangesAreAllKeptAndTheFileHoldsTheLatest) {
  constexpr int kThreads = 8;
  constexpr int kChanges = 40;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread inserts unique keys "t<t>-<i>", so a final count of 8 × 40 = 320 shows no
    // insertion was lost.
    threads.emplace_back([this, t] {
      for (int i = 0; i < kChanges; ++i) {
        store.with([&](Settings& s) {
          s.Stats.Boosts++;
          s.KnownNetApps["t" + std::to_string(t) + "-" + std::to_string(i)] = true;
        });
        Settings snap = store.get();  // readers run alongside the writers
        // The count only grows and this thread has already made i + 1 changes, so any snapshot
        // shows at least i + 1.
        EXPECT_GE(snap.Stats.Boosts, i + 1);
      }
    });
  }
  for (auto& th : threads) th.join();

  Settings s = store.get();
  EXPECT_EQ(s.Stats.Boosts, kThreads * kChanges);
  EXPECT_EQ(s.KnownNetApps.size(), size_t(kThreads * kChanges));
  // The file must equal the final record, so the last write to finish carries the last state.
  EXPECT_EQ(readFile(file()), app::settingsText(s));
  EXPECT_FALSE(fs::exists(tmp()));
}

}  // namespace
