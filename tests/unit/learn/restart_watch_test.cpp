/*
 * Exercises the startup watch through WatchRig: name display and skipping rules, which startup
 * apps are known, and when a watch may start. Further cases cover how processor use is counted in
 * percent-seconds per step, which processes are calmed and given back, when the machine counts as
 * ready, and what record and summary the end leaves. Every RestartWatchTest case builds its own
 * rig, so settings, clock and process controls never carry over between cases. The uptime passed
 * to start plus the one-second steps set the times that the expected ready seconds and durations
 * are checked against.
 */
#include <gtest/gtest.h>

#include "learn/restart_summary.h"
#include "learn/startup_names.h"
#include "unit/learn/restart_watch_rig.h"

namespace {

using namespace std::chrono_literals;
using restartrig::WatchRig;

// Seconds are rounded half up first, then split. 59.5 becomes 60 and reads 1 min, 719.6 becomes
// 720 and reads 12 min, and a zero seconds part is left off.
TEST(StartupNamesTest, DurationsRoundHalfUpToWholeSeconds) {
  struct Case {
    double seconds;
    const char* text;
  } cases[] = {{0, "0 s"},        {44.4, "44 s"}, {59.4, "59 s"},    {59.5, "1 min"},
               {61, "1 min 1 s"}, {120, "2 min"}, {719.6, "12 min"}, {3599.4, "59 min 59 s"}};
  for (const auto& c : cases) EXPECT_EQ(learn::fmtDuration(c.seconds), c.text) << c.seconds;
}

TEST(StartupNamesTest, DisplayNamesAndSkippedNames) {
  const learn::StartupNames n = restartrig::names();
  struct Named {
    const char* name;
    const char* shown;
  } shown[] = {{"chrome.exe", "chrome"},     {"CHROME.EXE", "CHROME"},
               {"Setup.Exe", "Setup.Exe"},   {"onedrive.exe", "OneDrive"},
               {"OneDrive.EXE", "OneDrive"}, {"slack", "slack"}};
  // An all-lowercase or all-uppercase .exe suffix is dropped, a mixed-case one is kept, and a name
  // without the suffix is unchanged. A name that has an alias shows the alias whatever its case.
  for (const auto& c : shown) EXPECT_EQ(learn::friendlyStartupName(n, c.name), c.shown) << c.name;

  struct Skip {
    const char* lower;
    bool skipped;
  } skips[] = {{"svchost.exe", true},      {"explorer.exe", true},
               {"nvidia share.exe", true}, {"rtkaudioservice64.exe", true},
               {"msmpeng.exe", true},      {"logioptionsplus.exe", true},
               {"quorvane+.exe", true},    {"steam.exe", false},
               {"spotify.exe", false},     {"discord.exe", false}};
  // Takes the lower-cased name. Protected processes, helpers, names with skipped words and the
  // program's own executable are skipped; ordinary applications are not.
  for (const auto& c : skips) EXPECT_EQ(learn::startupSkip(n, c.lower), c.skipped) << c.lower;
}

// A startup app becomes known once seen at least twice, unless the user used it. Boosts and picks
// are looked up under the key's alias, so use under the file's own key does not count against it,
// while use under the alias does.
TEST(StartupNamesTest, KnownAppsAreSeenTwiceAndNotUsedByTheUser) {
  const learn::StartupNames n = restartrig::names();
  struct Case {
    const char* what;
    int seen;
    const char* learnedKey;  // "" = nothing learned
    int boosts, picked;
    bool known;
  } cases[] = {
      {"seen once", 1, "", 0, 0, false},
      {"seen twice", 2, "", 0, 0, true},
      {"seen twice, learned without a boost", 2, "pythonw.exe", 0, 0, true},
      {"boosted once", 3, "pythonw.exe", 1, 0,
       true},  // under its own key: the alias is what counts
      {"boosted under its alias", 3, "python.exe", 1, 0, false},
      {"picked under its alias", 3, "python.exe", 0, 1, false},
  };
  for (const auto& c : cases) {
    app::Settings s;
    s.StartupApps.emplace();
    (*s.StartupApps)["pythonw.exe"] = app::StartupApp{"pythonw.exe", c.seen, 90};
    if (*c.learnedKey) {
      s.Learned.emplace();
      app::Learned l;
      l.Boosts = c.boosts;
      l.Picked = c.picked;
      (*s.Learned)[c.learnedKey] = l;
    }
    // Each case builds a bare Settings without any store, since knownStartupApps only reads what
    // it is given.
    const auto known = learn::knownStartupApps(s, n);
    EXPECT_EQ(known.count("pythonw.exe") == 1, c.known) << c.what;
  }
}

// A watch starts only up to 660 s of uptime, with LearnRestarts on, and only when LastBoot is not
// this boot. A stored boot 119 s away still counts as the same boot; one 121 s away in either
// direction does not.
TEST(RestartWatchTest, StartsOnlyOnAFreshUnwatchedStartWithLearningOn) {
  struct Case {
    const char* what;
    util::Millis uptime;
    bool learnOn;
    int64_t lastBootOffset;  // LastBoot minus this boot, seconds; 0 = never set
    bool starts;
  } cases[] = {
      {"fresh start", 20s, true, 0, true},
      {"11 minutes", 660s, true, 0, true},
      {"one second more", 661s, true, 0, false},
      {"learning off", 20s, false, 0, false},
      {"started again in the same boot", 180s, true, -1, false},
      {"watched boot 119 s later", 20s, true, 119, false},
      {"boot 121 s before", 20s, true, -121, true},
      {"boot 121 s later", 20s, true, 121, true},
  };
  for (const auto& c : cases) {
    WatchRig rig;
    // The boot time is the clock minus the uptime, the same value the expected LastBoot is
    // compared with.
    const int64_t bootUnix = util::unixSeconds(rig.clock.now() - c.uptime);
    app::withSettings([&](app::Settings& s) {
      s.LearnRestarts = c.learnOn;
      // -1: the boot itself was watched by an earlier run
      s.LastBoot = c.lastBootOffset == 0    ? 0
                   : c.lastBootOffset == -1 ? bootUnix
                                            : bootUnix + c.lastBootOffset;
    });
    const int64_t before = rig.settings().LastBoot;
    // A start that succeeds stores this boot in LastBoot and writes one log line; a refused start
    // leaves both alone. Either way, a second start in the same run is refused.
    EXPECT_EQ(rig.start(c.uptime), c.starts) << c.what;
    EXPECT_EQ(rig.watch->running(), c.starts) << c.what;
    EXPECT_EQ(rig.settings().LastBoot, c.starts ? bootUnix : before) << c.what;
    EXPECT_EQ(rig.log.size(), c.starts ? 1u : 0u) << c.what;
    EXPECT_FALSE(rig.start(c.uptime)) << c.what << ": a second start in one run";
  }
}

TEST(RestartWatchTest, TheFirstLogLineSaysWhetherItLearnsOrCalms) {
  WatchRig learning;
  learning.start();
  EXPECT_EQ(learning.log,
            std::vector<std::string>{
                "brain Windows just started – learning what slows this PC down at startup"});
  struct Case {
    int apps;
    const char* line;
  } cases[] = {
      {1, "brain Windows just started – calming 1 startup app it learned slow this PC down"},
      {2, "brain Windows just started – calming 2 startup apps it learned slow this PC down"}};
  for (const auto& c : cases) {
    WatchRig rig;
    rig.knownBusy("steam.exe", "Steam.exe");
    if (c.apps == 2) rig.knownBusy("discord.exe", "Discord.exe");
    // Only apps seen twice count toward the number in the first line; with none, the line says the
    // watch is learning instead.
    rig.knownBusy("spotify.exe", "Spotify.exe", 1);  // seen once: not yet
    rig.start();
    EXPECT_EQ(rig.log, std::vector<std::string>{c.line});
  }
}

TEST(RestartWatchTest, CountsPercentSecondsOfTheUsersOwnBusyProcesses) {
  WatchRig rig;
  rig.run(10, "Steam.exe", 6);
  rig.run(11, "idle.exe", 1.9);
  rig.run(12, "other-user.exe", 50, 2);
  rig.run(13, "svchost.exe", 40);       // protected
  rig.run(14, "nvidia share.exe", 40);  // skipped word
  rig.run(15, "service.exe", 40);       // a system service
  rig.run(restartrig::kOwnPID, "Quorvane+.exe", 40);
  rig.services.services = {15};
  rig.start();
  rig.steps(10);
  const auto cpu = rig.watch->cpu();
  // Only the 6 % process in the user's session counts, and 10 steps of 1 s give 60
  // percent-seconds. The 1.9 % one is below the busy mark; the other session, the protected name,
  // the skipped word, the service and the own pid are all left out.
  EXPECT_NEAR(cpu.at("steam.exe"), 60, 1e-9);
  EXPECT_EQ(cpu.size(), 1u) << "only the user's own busy process counts";
  // The service question is asked once per process, not on every step.
  EXPECT_EQ(rig.services.asked[15], 1);
  // The service answer is cached per process, so each pid is asked once across ten steps.
  EXPECT_EQ(rig.services.asked[10], 1);
  // A process that took over a pid is a new one: asked again.
  rig.run(15, "service.exe", 40, restartrig::kUser, 2000);
  rig.step();
  // The same pid with a new created time is a new process, so the cached answer is not used and
  // the question is asked again.
  EXPECT_EQ(rig.services.asked[15], 2);
}

// The second step's duration is the gap since the first, within limits: gaps up to 5 s count as
// they are, while 6 s and 0 s fall back to 1 s.
TEST(RestartWatchTest, AStepCountsTheTimeSinceThePreviousOneWithinLimits) {
  struct Case {
    const char* what;
    util::Millis gap;
    double counted;  // seconds the second step counts
  } cases[] = {{"two seconds", 2s, 2},
               {"five seconds", 5s, 5},
               {"six seconds", 6s, 1},
               {"a quarter second", 250ms, 0.25},
               {"no time", 0s, 1}};
  for (const auto& c : cases) {
    WatchRig rig;
    rig.run(10, "steam.exe", 10);
    rig.start();
    rig.step();  // the first step counts one second
    rig.step(50, c.gap);
    // Expected is 10 % for the first second plus 10 % times the counted seconds.
    EXPECT_NEAR(rig.watch->cpu().at("steam.exe"), 10 + 10 * c.counted, 1e-9) << c.what;
  }
}

// With the app known, the first step lowers both of its user processes to below normal with
// efficiency on. Another session's copy, one raised above normal, an unreadable one, a service and
// an unknown app stay at default, and the refused one is not calmed.
TEST(RestartWatchTest, CalmsKnownAppsButNeverTheRaisedOthersOrServices) {
  WatchRig rig;
  rig.knownBusy("steam.exe", "Steam.exe");
  rig.run(10, "Steam.exe");        // calmed, even idle
  rig.run(11, "Steam.exe");        // a second process of it
  rig.run(12, "steam.exe", 0, 2);  // another user's
  rig.run(13, "steam.exe");        // raised
  rig.control.procs[13].priority = os::kPriorityHigh;
  rig.run(14, "steam.exe");  // unreadable
  rig.control.unreadable = {14};
  rig.run(15, "steam.exe");  // the system refuses
  rig.control.refuses = {15};
  rig.run(16, "steam.exe");  // a system service
  rig.services.services = {16};
  rig.run(17, "discord.exe");  // not known
  rig.start();
  rig.step();
  EXPECT_EQ(rig.priority(10), os::kPriorityBelowNormal);
  EXPECT_EQ(rig.efficiency(10), os::Efficiency::On);
  EXPECT_EQ(rig.priority(11), os::kPriorityBelowNormal);
  for (uint32_t pid : {12u, 13u, 14u, 16u, 17u})
    EXPECT_EQ(rig.control.procs.at(pid).efficiency, os::Efficiency::Default) << pid;
  EXPECT_EQ(rig.priority(13), os::kPriorityHigh);
  auto calmed = rig.watch->calmed();
  EXPECT_EQ(calmed.size(), 2u);
  // The calmed table holds each process's priority from before, which is what giving back
  // restores.
  EXPECT_EQ(calmed.at(10).priority, os::kPriorityNormal);
  // Two calmed processes of one app show as a single display name.
  EXPECT_EQ(rig.watch->view().calmingNow, std::vector<std::string>{"Steam"});

  // Once calmed, not again.
  const size_t calls = rig.control.calls.size();
  rig.step();
  // The second step does not touch calmed processes again; only the refused pid 15 is tried once
  // more, adding exactly one call.
  EXPECT_EQ(rig.control.calls.size(), calls - 0 + 1) << "only the refused one is tried again";
}

TEST(RestartWatchTest, NothingIsCalmedWhileABoostRuns) {
  WatchRig rig;
  rig.knownBusy("steam.exe", "Steam.exe");
  rig.run(10, "steam.exe", 30);
  rig.boostActive = true;
  rig.start();
  rig.steps(3);
  EXPECT_TRUE(rig.control.calls.empty());
  // While a boost is active no control call is made, but the 30 % load still counts: 3 steps give
  // 90.
  EXPECT_NEAR(rig.watch->cpu().at("steam.exe"), 90, 1e-9) << "measuring goes on";
}

TEST(RestartWatchTest, ABoostEndsCalmingForTheRestOfTheWatch) {
  WatchRig rig;
  rig.knownBusy("steam.exe", "Steam.exe");
  rig.run(10, "steam.exe", 30);
  rig.start();
  rig.step();
  ASSERT_EQ(rig.priority(10), os::kPriorityBelowNormal);
  // Ending startup calm gives back at once and sets calmOff. A later process of the same app stays
  // at normal while counting goes on: 30 from before plus 3 steps at 60 % over two processes gives
  // 210.
  rig.watch->endStartupCalm();
  EXPECT_EQ(rig.priority(10), os::kPriorityNormal);
  EXPECT_EQ(rig.efficiency(10), os::Efficiency::Default);
  EXPECT_TRUE(rig.watch->calmOff());
  rig.run(11, "steam.exe", 30);
  rig.steps(3);
  EXPECT_EQ(rig.priority(11), os::kPriorityNormal);
  EXPECT_NEAR(rig.watch->cpu().at("steam.exe"), 30 + 3 * 60, 1e-9);
  EXPECT_TRUE(rig.watch->running());
}

TEST(RestartWatchTest, TheAppInFrontIsGivenBackAtOnceAndLeftAlone) {
  WatchRig rig;
  rig.knownBusy("pythonw.exe", "pythonw.exe");
  rig.run(10, "pythonw.exe");
  rig.run(11, "pythonw.exe");
  rig.run(20, "python.exe");  // the same application, in front
  rig.start();
  rig.step();
  ASSERT_EQ(rig.priority(10), os::kPriorityBelowNormal);
  // pid 20 has the calmed app's alias name, so bringing it to the front gives back every process
  // of that application and empties the calmed table.
  rig.control.foreground = 20;
  rig.step();
  EXPECT_EQ(rig.priority(10), os::kPriorityNormal);
  EXPECT_EQ(rig.priority(11), os::kPriorityNormal);
  EXPECT_TRUE(rig.watch->calmed().empty());
  rig.steps(3);
  EXPECT_EQ(rig.priority(10), os::kPriorityNormal) << "not calmed again while in front";
  rig.control.foreground = 0;
  rig.step();
  // Once the app leaves the front, the next step calms its processes again.
  EXPECT_EQ(rig.priority(10), os::kPriorityBelowNormal) << "calmed again once in the back";
}

TEST(RestartWatchTest, AReusedPidIsNeverTouched) {
  WatchRig rig;
  rig.knownBusy("steam.exe", "Steam.exe");
  rig.run(10, "steam.exe");
  rig.start();
  rig.step();
  ASSERT_EQ(rig.priority(10), os::kPriorityBelowNormal);
  // The process ends and another takes its pid, already below normal by its own choice.
  rig.run(10, "steam.exe", 0, restartrig::kUser, 5000);
  // The fake now shows a new process under pid 10 with a different created time, already below
  // normal.
  rig.control.procs[10].priority = os::kPriorityBelowNormal;
  // giveBack compares created times with what it calmed, so the new process keeps its own priority
  // and efficiency, and the stale entry is still dropped.
  rig.watch->giveBack();
  EXPECT_EQ(rig.priority(10), os::kPriorityBelowNormal);
  EXPECT_EQ(rig.efficiency(10), os::Efficiency::Default);
  EXPECT_TRUE(rig.watch->calmed().empty());
}

// The ready time is the start of the calm stretch, but the watch only ends once the calm has
// lasted 30 s and uptime is past 45 s. Starting at 10 s, step n lands at 10 + n s. Calm from 11 s
// would be long enough at 41 s, yet step 35 at 45 s does not end the watch and step 36 at 46 s
// does. With 20 busy steps, calm starts at 31 s and the watch ends at step 51, at 61 s.
TEST(RestartWatchTest, ReadyAfterThirtyCalmSecondsButNeverBefore45SecondsAfterTheBoot) {
  struct Case {
    const char* what;
    util::Millis uptime;
    int busySteps;    // steps above 25 % before the calm
    double readySec;  // the record's ready time
    int stepsToEnd;   // steps taken when it ended (from the start)
  } cases[] = {
      // Calm from 11 s; 30 s later (41 s) not yet: ready at the first step after 45 s.
      {"calm early", 10s, 0, 11, 36},
      // Calm from 31 s: ready at 61 s.
      {"calm later", 10s, 20, 31, 51},
  };
  for (const auto& c : cases) {
    WatchRig rig;
    rig.start(c.uptime);
    int n = 0;
    for (; n < c.busySteps; ++n) rig.step(60);
    // The 1000-step bound only stops the loop if the watch never ends.
    while (rig.watch->running() && n < 1000) {
      rig.step(10);
      ++n;
    }
    EXPECT_EQ(n, c.stepsToEnd) << c.what;
    const auto s = rig.settings();
    ASSERT_TRUE(s.Restarts) << c.what;
    EXPECT_DOUBLE_EQ(s.Restarts->back().ReadySec, c.readySec) << c.what;
    // Ending writes one restart record and counts it.
    EXPECT_EQ(s.RestartCount, 1) << c.what;
  }
}

TEST(RestartWatchTest, AStartThatNeverCalmsEndsAfterTwelveMinutes) {
  WatchRig rig;
  rig.start(20s);
  int n = 0;
  while (rig.watch->running() && n < 2000) {
    rig.step(n % 40 == 39 ? 10 : 80);  // a calm second now and then does not count
    ++n;
  }
  // Steps from 20 s reach 720 s after 700 steps. With no 30 s calm stretch, the watch ends there
  // and records 720 as the ready time.
  EXPECT_EQ(n, 700);
  EXPECT_DOUBLE_EQ(rig.settings().Restarts->back().ReadySec, 720);
  EXPECT_EQ(rig.log.back(), "brain This PC was ready 12 min after Windows started");
}

TEST(RestartWatchTest, AWallClockJumpChangesNothing) {
  WatchRig rig;
  rig.run(10, "steam.exe", 10);
  rig.start(20s);
  rig.step(10);
  // Only the wall time jumps; counting uses the gap between steps on the monotonic clock, so the
  // second step still adds 10.
  rig.clock.setWall(rig.clock.now() + std::chrono::hours(5));  // the clock is set at boot
  rig.step(10);
  EXPECT_NEAR(rig.watch->cpu().at("steam.exe"), 20, 1e-9);
  rig.steps(24, 10);
  // Calm since 21 s: after 26 calm steps, uptime is 46 s, which is only 25 s of calm.
  EXPECT_TRUE(rig.watch->running()) << "25 s of calm is not ready yet";
  rig.steps(10, 10);
  EXPECT_FALSE(rig.watch->running());
  // Still 21, the first calm step, despite the jump.
  EXPECT_DOUBLE_EQ(rig.settings().Restarts->back().ReadySec, 21);
}

// The watch starts at 36 s, and 10 busy steps run to 46 s before the calm ones begin, so it ends
// at 77 s.
TEST(RestartWatchTest, TheEndRecordsBusyAppsCalmedAppsAndGivesEverythingBack) {
  WatchRig rig;
  rig.knownBusy("steam.exe", "Steam.exe");
  rig.knownBusy("onedrive.exe", "OneDrive.exe");
  rig.knownBusy("discord.exe", "Discord.exe");
  rig.knownBusy("zoom.exe", "Zoom.exe");
  rig.knownBusy("gone.exe", "Gone.exe");  // known, not running: not among the calmed
  // Ten busy applications, 10 % to 100 %, and one just under the mark.
  const char* busy[] = {"a.exe", "b.exe", "c.exe", "d.exe", "e.exe",
                        "f.exe", "g.exe", "h.exe", "i.exe", "Steam.exe"};
  // Loads of 10 % to 100 %; pid 109 is the known app at 100 %.
  for (int i = 0; i < 10; ++i) rig.run(100 + i, busy[i], 10.0 * (i + 1));
  rig.run(200, "justunder.exe", 5.9);
  rig.run(201, "OneDrive.exe");
  rig.run(202, "Discord.exe");
  rig.run(203, "Zoom.exe");
  rig.start(36s);
  rig.steps(10, 80);
  for (auto& p : rig.procs) p.CPU = 0;
  rig.steps(31, 5);  // calm from 47 s, for 30 s: ready at 47 s
  ASSERT_FALSE(rig.watch->running());
  // The end gives back every calmed process: the known busy one and the three idle known ones.
  for (uint32_t pid : {109u, 201u, 202u, 203u}) {
    EXPECT_EQ(rig.priority(pid), os::kPriorityNormal) << pid;
    EXPECT_EQ(rig.efficiency(pid), os::Efficiency::Default) << pid;
  }
  const auto s = rig.settings();
  const app::RestartRecord& r = s.Restarts->back();
  EXPECT_EQ(r.Date, "Jan 15, 8:00 AM");
  EXPECT_DOUBLE_EQ(r.ReadySec, 47);
  // Calmed lists the known apps that actually ran, by display name in alphabetical order.
  EXPECT_EQ(*r.Calmed, (std::vector<std::string>{"Discord", "OneDrive", "Steam", "Zoom"}));
  // Busy keeps the eight highest by percent-seconds, highest first; the known app heads it with
  // 100 % for 10 s.
  EXPECT_EQ(*r.Busy, (std::vector<std::string>{"Steam", "i", "h", "g", "f", "e", "d", "c"}));
  EXPECT_EQ(s.StartupApps->at("steam.exe").Seen, 3);
  // Seen goes from 2 to 3, and CPUSec is this run's 1000 percent-seconds.
  EXPECT_DOUBLE_EQ(s.StartupApps->at("steam.exe").CPUSec, 1000);
  // A newly busy app enters StartupApps seen once, under its file name.
  EXPECT_EQ(s.StartupApps->at("c.exe").Name, "c.exe");
  EXPECT_EQ(s.StartupApps->at("c.exe").Seen, 1);
  EXPECT_FALSE(s.StartupApps->count("b.exe")) << "ninth busiest: not kept";
  EXPECT_FALSE(s.StartupApps->count("justunder.exe"));
  // The log names three calmed apps and counts the rest.
  EXPECT_EQ(rig.log.back(),
            "brain This PC was ready 47 s after Windows started – calmed Discord, OneDrive, Steam "
            "and 1 more while it started");
  // Done: later steps change nothing.
  rig.steps(5, 80);
  // Steps after the end do nothing, so the count stays 1.
  EXPECT_EQ(rig.settings().RestartCount, 1);
}

// Starting at 50 s, calm from 51 s for 30 s adds a thirteenth record. The oldest, 100, is dropped
// so twelve remain, while RestartCount still goes up by one.
TEST(RestartWatchTest, KeepsTheNewestTwelveRecordsAndCountsThemAll) {
  WatchRig rig;
  app::withSettings([](app::Settings& s) {
    s.Restarts.emplace();
    for (int i = 0; i < 12; ++i)
      s.Restarts->push_back(app::RestartRecord{"old", 100.0 + i, {}, {}});
    s.RestartCount = 30;
  });
  rig.start(50s);
  rig.steps(31, 5);
  ASSERT_FALSE(rig.watch->running());
  const auto s = rig.settings();
  ASSERT_EQ(s.Restarts->size(), 12u);
  EXPECT_DOUBLE_EQ(s.Restarts->front().ReadySec, 101);
  EXPECT_DOUBLE_EQ(s.Restarts->back().ReadySec, 51);
  EXPECT_EQ(s.RestartCount, 31);
  const util::json sum =
      learn::restartSummary(s, restartrig::names(), rig.watch->view(), true, rig.clock.monotonic());
  // First reads the oldest kept record, 101 s, and faster is 101 minus the latest 51.
  EXPECT_EQ(sum["first"], "1 min 41 s");
  EXPECT_DOUBLE_EQ(sum["faster"].get<double>(), 50);
  EXPECT_EQ(sum["history"].size(), 12u);
  EXPECT_EQ(sum["last"]["ready"], "51 s");
  // A finished watch reports no watching field.
  EXPECT_FALSE(sum.contains("watching"));
}

TEST(RestartWatchTest, TheSummaryShowsWhatRunsNowAndWhatItCalms) {
  WatchRig rig;
  rig.knownBusy("steam.exe", "Steam.exe");
  rig.knownBusy("onedrive.exe", "OneDrive.exe");
  rig.knownBusy("spotify.exe", "Spotify.exe", 1);
  rig.run(10, "Steam.exe");
  rig.run(11, "Steam.exe");
  rig.run(12, "steam.exe");  // shown as it is named
  rig.start(20s);
  // 41 steps from 20 s put uptime at 61 s, which since shows; the watch is still running.
  rig.steps(41);
  const auto sum = learn::restartSummary(rig.settings(), restartrig::names(), rig.watch->view(),
                                         false, rig.clock.monotonic());
  EXPECT_EQ(sum["enabled"], true);
  EXPECT_EQ(sum["count"], 0);
  EXPECT_EQ(sum["startWithWindows"], false);
  EXPECT_EQ(sum["watching"], true);
  // calmingNow lists the distinct display names of calmed processes. Two processes with the same
  // shown name appear once, and a differently cased name is listed separately.
  EXPECT_EQ(sum["calmingNow"], (util::json{"Steam", "steam"}));
  EXPECT_EQ(sum["since"], "1 min 1 s");
  // calms lists known apps, running or not, sorted; the app seen once is absent.
  EXPECT_EQ(sum["calms"], (util::json{"OneDrive", "Steam"}));
  // With no record yet, count is 0, and last and first are absent.
  EXPECT_FALSE(sum.contains("last"));
  EXPECT_FALSE(sum.contains("first"));
}

}  // namespace
