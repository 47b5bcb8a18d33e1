// Quit ends the process only when no settings save is under way: a save half done
// completes first, and the file it leaves is whole.
#include "app/quit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "settings/settings_store.h"
#include "unit/app/settings_samples.h"

namespace {

using namespace std::chrono_literals;

TEST(Quit, ASaveInProgressCompletesBeforeTheExit) {
  settings_samples::TempFolder folder;
  app::SettingsStore store(folder.str());
  app::useSettingsStore(&store);

  std::promise<void> halfWay, finish;
  std::shared_future<void> finishing = finish.get_future().share();
  store.betweenWriteAndReplace = [&] {
    halfWay.set_value();
    finishing.wait();
  };
  std::thread saver([&] {
    store.with([](app::Settings& s) { s.HeatLimitC = 77; });
  });
  halfWay.get_future().wait();  // the new file is written, the old one not yet replaced

  std::atomic<bool> exited{false};
  bool halfSaveAtExit = true;
  double savedAtExit = 0;
  std::thread quitter([&] {
    app::exitWithSavesHeld([&] {
      // What the process would leave on disk if it ended here.
      halfSaveAtExit = std::filesystem::exists(store.tempPath());
      app::SettingsStore onDisk(folder.str());
      onDisk.load();
      savedAtExit = onDisk.get().HeatLimitC;
      exited = true;
    });
  });
  // Quit must not get through while the save is half way; give it the chance to.
  for (int i = 0; i < 200 && !exited; ++i) std::this_thread::sleep_for(1ms);
  finish.set_value();
  quitter.join();
  saver.join();
  app::useSettingsStore(nullptr);

  EXPECT_FALSE(halfSaveAtExit);
  EXPECT_EQ(savedAtExit, 77);
}

}  // namespace
