#pragma once
// What the routine tests share: a settings store of their own that counts its writes, a
// manual clock in a zone with summer time, and helpers to put the clock at a local time.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "fakes/manual_clock.h"
#include "learn/routines.h"
#include "settings/settings_store.h"
#include "unit/app/settings_samples.h"

namespace routinetest {

class RoutineTest : public ::testing::Test {
 protected:
  RoutineTest() : store(folder.str()) {
    app::useSettingsStore(&store);
    store.betweenWriteAndReplace = [this] { ++writes; };
    clock.setZone(fakes::Zone::centralEurope());
  }
  ~RoutineTest() override { app::useSettingsStore(nullptr); }

  // The clock moved forward to a local date and time.
  void at(int y, int m, int d, int hour, int minute = 0, int second = 0) {
    clock.advanceToLocal(y, m, d, hour, minute, second);
  }
  // A store set by hand, as if read from the file.
  void setStore(const app::RoutineStore& r) {
    app::withSettings([&](app::Settings& s) { s.Routines = r; });
  }
  app::RoutineStore saved() { return *app::getSettings().Routines; }
  bool hasStore() { return app::getSettings().Routines.has_value(); }
  int64_t unixAtLocal(int y, int m, int d, int hour) {
    return util::unixSeconds(clock.wallAt(y, m, d, hour));
  }

  settings_samples::TempFolder folder;
  app::SettingsStore store;
  fakes::ManualClock clock;  // 2027-01-15 09:00 local (08:00 UTC)
  std::atomic<int> writes{0};
};

}  // namespace routinetest
