// A recorded week replayed through the recorders on the manual clock: nothing is offered
// before the seventh day, the habits are offered on it, and a habit that fades from the
// last seven days is no longer offered.
#include "os/basics.h"
#include "unit/learn/routine_fixture.h"

namespace {

using routinetest::RoutineTest;

// Each kind maps to one recorder call in replayUntil.
enum class Kind { Start, Boost, Model, Clean, Net };

struct Event {
  int day;  // days after 2027-01-18
  int hour, minute;
  Kind kind;
  // Net passes every entry to the recorder; the other kinds use only the first.
  std::vector<learn::NetCount> apps;  // Boost and Model: the first is the app or model
  // The expectation is checked against the fixture's write counter around each single event.
  bool writes;                        // whether the settings file is written
};

learn::NetCount app(const char* key, const char* name, int count = 0) { return {key, name, count}; }

// Events are in time order, which the replay's early break relies on. A later event that changes
// nothing expects no write, for example a second model load, Blender 4, or a lower peak the same
// day.
const std::vector<Event>& recordedWeek() {
  // One event a line.
  // clang-format off
  static const std::vector<Event> week = {
      {0, 8, 10, Kind::Start, {}, true},
      {0, 9, 5, Kind::Boost, {app("blender.exe", "Blender")}, true},
      {0, 12, 0, Kind::Net, {app("firefox.exe", "Firefox", 12), app("steam.exe", "Steam", 5)}, true},
      {0, 20, 15, Kind::Boost, {app("game.exe", "Game")}, true},
      {1, 9, 40, Kind::Boost, {app("blender.exe", "Blender")}, true},
      {1, 13, 5, Kind::Model, {app("llama3:8b", "")}, true},
      {1, 13, 30, Kind::Model, {app("llama3:8b", "")}, false},
      {1, 14, 0, Kind::Boost, {app("blender.exe", "Blender 4")}, false},
      {1, 18, 0, Kind::Net, {app("firefox.exe", "Firefox", 20), app("steam.exe", "Steam", 6)}, true},
      {1, 18, 30, Kind::Net, {app("firefox.exe", "Firefox", 20), app("steam.exe", "Steam", 0)}, false},
      {2, 10, 10, Kind::Boost, {app("blender.exe", "Blender")}, true},
      {2, 13, 20, Kind::Model, {app("llama3:8b", "")}, true},
      {2, 15, 0, Kind::Clean, {}, true},
      {2, 18, 0, Kind::Net,
       {app("firefox.exe", "Firefox", 15), app("steam.exe", "Steam", 4), app("spotify", "Spotify", 3)},
       true},
      {3, 9, 15, Kind::Boost, {app("blender.exe", "Blender")}, true},
      {3, 14, 10, Kind::Model, {app("llama3:8b", "")}, true},
      {3, 18, 0, Kind::Net, {app("firefox.exe", "Firefox", 14), app("spotify", "Spotify", 2)}, true},
      {3, 18, 30, Kind::Net, {app("firefox.exe", "Firefox", 13), app("spotify", "Spotify", 2)}, false},
      {3, 20, 40, Kind::Boost, {app("game.exe", "Game")}, true},
      {4, 8, 50, Kind::Boost, {app("blender.exe", "Blender")}, true},
      {4, 18, 0, Kind::Net, {app("firefox.exe", "Firefox", 10), app("spotify", "Spotify", 3)}, true},
      {5, 9, 20, Kind::Boost, {app("blender.exe", "Blender")}, true},
      {5, 13, 45, Kind::Model, {app("llama3:8b", "")}, true},
      {5, 16, 0, Kind::Clean, {}, true},
      {6, 9, 2, Kind::Boost, {app("blender.exe", "Blender")}, true},
      {6, 20, 5, Kind::Boost, {app("game.exe", "Game")}, true},
      {7, 9, 30, Kind::Boost, {app("blender.exe", "Blender")}, true},
  };
  // clang-format on
  return week;
}

class RecordedWeek : public RoutineTest {
 protected:
  // Replays the events up to (not including) the given day and local time.
  void replayUntil(int day, int hour, int minute = 0) {
    // next persists between calls, so a later replayUntil continues where the last one stopped.
    for (; next < recordedWeek().size(); ++next) {
      const Event& e = recordedWeek()[next];
      // Times compare as minutes from day 0 00:00. Day 7 at 12:00 is 10800 and day 7 at 9:30 is
      // 10650, so that event is replayed.
      if (e.day * 1440 + e.hour * 60 + e.minute >= day * 1440 + hour * 60 + minute) break;
      at(2027, 1, 18 + e.day, e.hour, e.minute);
      const int before = writes;
      switch (e.kind) {
        case Kind::Start: learn::routineUpdate(clock, nullptr); break;
        case Kind::Boost: learn::routineRecordBoost(clock, e.apps[0].key, e.apps[0].name); break;
        case Kind::Model: learn::routineRecordModel(clock, e.apps[0].key); break;
        case Kind::Clean: learn::routineRecordClean(clock); break;
        case Kind::Net: learn::routineRecordNet(clock, e.apps); break;
      }
      EXPECT_EQ(writes - before, e.writes ? 1 : 0) << "event " << next;
    }
    // The clock is left at the requested moment, which at() reaches only if no replayed event is
    // later.
    at(2027, 1, 18 + day, hour, minute);
  }
  std::vector<std::string> foundIds() {
    std::vector<std::string> ids;
    for (const learn::FoundRoutine& f : learn::found(saved(), clock)) ids.push_back(f.id);
    return ids;
  }

  size_t next = 0;
};

TEST_F(RecordedWeek, OnlyTheFirstEventOfADayIsKept) {
  replayUntil(7, 12);
  const app::RoutineStore r = saved();
  // The Start event at 08:10 on day 0 sets Started.
  EXPECT_EQ(r.Started, unixAtLocal(2027, 1, 18, 8) + 10 * 60);
  const learn::DateValues blender{{"2027-01-18", 9}, {"2027-01-19", 9}, {"2027-01-20", 10},
                                  {"2027-01-21", 9}, {"2027-01-22", 8}, {"2027-01-23", 9},
                                  {"2027-01-24", 9}, {"2027-01-25", 9}};
  EXPECT_EQ(r.BoostDays->at("blender.exe"), blender);
  // The later name Blender 4 on the 19th did not replace the first.
  EXPECT_EQ(r.BoostNames->at("blender.exe"), "Blender");
  EXPECT_EQ(r.ModelDays->at("llama3:8b").at("2027-01-19"), 13);
  EXPECT_EQ(r.Cleans->at("temp"),
            (std::vector<int64_t>{unixAtLocal(2027, 1, 20, 15), unixAtLocal(2027, 1, 23, 16)}));
  EXPECT_EQ(r.NetPeak->at("firefox.exe").at("2027-01-21"), 14);
  // The 18:30 count of 0 does not lower the peak of 6 recorded at 18:00.
  EXPECT_EQ(r.NetPeak->at("steam.exe").at("2027-01-19"), 6);
  EXPECT_EQ(r.NetNames->at("spotify"), "Spotify");
}

TEST_F(RecordedWeek, DaySixOffersNothingYet) {
  // At day 6 23:59 only six dates have passed since Started, so nothing is ready.
  replayUntil(6, 23, 59);
  EXPECT_TRUE(foundIds().empty());
  for (const char* section : {"boost", "vram", "disk", "network"}) {
    const util::json r = learn::routinesFor(clock, section);
    EXPECT_EQ(r["items"], util::json::array()) << section;
    EXPECT_EQ(r["ready"], false);
    // Day reads 7 here, on the seventh date and on the eighth as well.
    EXPECT_EQ(r["day"], 7);
  }
}

TEST_F(RecordedWeek, DaySevenOffersEachHabitInItsSection) {
  // The week is 19 to 25 January. The model days 19, 20, 21 and 23 have hours 13 13 14 13, so the
  // usual hour is 1 PM. game.exe was boosted on only three days and is not offered.
  replayUntil(7, 12);
  EXPECT_EQ(foundIds(), (std::vector<std::string>{"boost:blender.exe", "vram:llama3:8b",
                                                  "disk:weekly", "network:unusual"}));
  struct Case {
    const char* section;
    const char* id;
    const char* title;
    const char* detail;
  } cases[] = {
      {"boost", "boost:blender.exe", "Blender gets busy around 9 AM most days",
       "Get ready for it and boost it the moment it starts, without waiting."},
      {"vram", "vram:llama3:8b", "You load llama3:8b around 1 PM most days",
       "Load it into memory 2 minutes early, so answers start right away."},
      {"disk", "disk:weekly", "You clean the old temporary files yourself",
       "Clean them every week. Only temporary files %s and apps leave behind – never your own "
       "files."},
      {"network", "network:unusual", "It knows how busy your apps usually are online",
       "Tell you when an app suddenly opens far more connections than it usually does."},
  };
  for (const Case& c : cases) {
    const util::json r = learn::routinesFor(clock, c.section);
    ASSERT_EQ(r["items"].size(), 1u) << c.section;
    const util::json& item = r["items"][0];
    EXPECT_EQ(item["id"], c.id);
    EXPECT_EQ(item["title"], c.title);
    std::string detail = c.detail;
    if (auto at = detail.find("%s"); at != std::string::npos)
      detail.replace(at, 2, os::terms().system);
    EXPECT_EQ(item["detail"], detail);
    EXPECT_EQ(item["state"], "suggested");
    EXPECT_EQ(r["ready"], true);
    EXPECT_EQ(r["day"], 7);
  }
}

TEST_F(RecordedWeek, DayEightDropsTheModelHabitThatFellOutOfTheWeek) {
  // The week is now 20 to 26 January. Blender still has six days in it.
  replayUntil(8, 12);
  // The model was loaded on days 1, 2, 3 and 5: day 1 has left the last seven days.
  EXPECT_EQ(foundIds(),
            (std::vector<std::string>{"boost:blender.exe", "disk:weekly", "network:unusual"}));
  EXPECT_EQ(learn::routinesFor(clock, "vram")["items"], util::json::array());
  EXPECT_EQ(learn::routinesFor(clock, "boost")["day"], 7);
}

TEST_F(RecordedWeek, AnswersShowAsOnOrHideTheRoutine) {
  replayUntil(7, 12);
  // A yes turns the item's state to on; a no hides it from its section.
  EXPECT_TRUE(learn::routineAnswer(clock, "boost:blender.exe", true));
  EXPECT_TRUE(learn::routineAnswer(clock, "disk:weekly", false));
  const util::json boost = learn::routinesFor(clock, "boost");
  ASSERT_EQ(boost["items"].size(), 1u);
  EXPECT_EQ(boost["items"][0]["state"], "on");
  EXPECT_EQ(learn::routinesFor(clock, "disk")["items"], util::json::array());
  // Still found: only hidden on the page.
  EXPECT_EQ(foundIds().size(), 4u);
}

}  // namespace
