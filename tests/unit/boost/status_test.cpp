// The Boost tab's texts: the warning, the bottleneck, the "right now" list and the
// workload line, for both systems' wording.
#include <gtest/gtest.h>

#include "boost/now_items.h"
#include "boost/runs_on.h"
#include "boost/warnings.h"

namespace {

using boosting::NowFacts;
using boosting::NowItem;

// Of these terms, only the system name shows up in the texts checked here.
const os::Terms kWindows{"Windows", "Recycle Bin", "File Explorer", "Windows Firewall"};
const os::Terms kLinux{"Linux", "Trash", "the file manager", "the firewall"};

// The warning appears only from 92 % load upward, and the smaller-model advice is added only when
// the ai flag is set; it serializes to JSON with just title and detail.
TEST(MemoryWarning, AboveNinetyOnePercentWithTheAiAdviceWhenItHelps) {
  struct Case {
    uint32_t load;
    bool ai;
    const os::Terms* terms;
    const char* detail;  // nullptr: no warning
  } cases[] = {
      {0, true, &kWindows, nullptr},
      {91, true, &kWindows, nullptr},
      {92, false, &kWindows,
       "Windows is using the disk as extra memory, which slows everything down. Close apps "
       "you're not using."},
      {92, true, &kWindows,
       "Windows is using the disk as extra memory, which slows everything down. Close apps "
       "you're not using, or use a smaller AI model."},
      {100, false, &kLinux,
       "Linux is using the disk as extra memory, which slows everything down. Close apps "
       "you're not using."},
  };
  for (const auto& c : cases) {
    auto w = boosting::memoryWarning(c.load, c.ai, *c.terms);
    if (!c.detail) {
      EXPECT_FALSE(w) << c.load;
      continue;
    }
    ASSERT_TRUE(w) << c.load;
    EXPECT_EQ(w->Title, "Memory is almost full");
    EXPECT_EQ(w->Detail, c.detail);
    EXPECT_EQ(util::json(*w), util::json({{"title", "Memory is almost full"}, {"detail", c.detail}}));
  }
}

// With a limit of 95, heat counts from 92 ° or whenever throttling is reported, and an unreported
// temperature is ignored. After heat come memory from 90 %, GPU from 95 %, disk from 90 % and CPU
// from 95 %, and the first limit reached is the answer.
TEST(Bottleneck, FirstLimitReachedWins) {
  struct Case {
    const char* why;
    bool hasTemp;
    double temp;
    bool throttling;
    uint32_t memLoad;
    double gpu, disk, cpu;
    const char* want;
  } cases[] = {
      {"quiet", true, 60, false, 50, 10, 10, 10, ""},
      {"95 ° limit: heat from 92 °", true, 92, false, 50, 0, 0, 0, "heat"},
      {"91.9 ° is not yet", true, 91.9, false, 50, 0, 0, 0, ""},
      {"at the limit", true, 95, false, 50, 0, 0, 0, "heat"},
      {"throttling without a temperature", false, 0, true, 50, 0, 0, 0, "heat"},
      {"a temperature that is not reported counts for nothing", false, 99, false, 50, 0, 0, 0, ""},
      {"heat before memory", true, 93, false, 99, 99, 99, 99, "heat"},
      {"memory at 90", true, 60, false, 90, 99, 99, 99, "memory"},
      {"memory at 89 is not", true, 60, false, 89, 0, 0, 0, ""},
      {"gpu before disk", true, 60, false, 89, 95, 99, 99, "gpu"},
      {"gpu at 94.9 is not", true, 60, false, 0, 94.9, 0, 0, ""},
      {"disk before cpu", true, 60, false, 0, 0, 90, 99, "disk"},
      {"cpu", true, 60, false, 0, 0, 89.9, 95, "cpu"},
      {"cpu at 94.9 is not", true, 60, false, 0, 0, 0, 94.9, ""},
  };
  for (const auto& c : cases) {
    monitor::SystemStats s;
    // The aggregate order is temperature, whether it is reported, then throttling.
    s.Thermal = {c.temp, c.hasTemp, c.throttling};
    s.Memory.MemoryLoad = c.memLoad;
    s.GPU.total = c.gpu;
    s.DiskBusy = c.disk;
    s.CPU = c.cpu;
    EXPECT_EQ(boosting::bottleneckOf(s, 95), c.want) << c.why;
  }
}

// Each known bottleneck maps to an icon, with heat mapping to flame, and the memory line names the
// system from the terms. An empty value, or a differently cased one such as "CPU", gives no line.
TEST(BottleneckItem, OneLinePerBottleneck) {
  struct Case {
    const char* bottleneck;
    const os::Terms* terms;
    const char* icon;  // nullptr: no line
    const char* text;
  } cases[] = {
      {"cpu", &kWindows, "cpu", "Slowest part right now: the CPU is fully busy."},
      {"gpu", &kWindows, "gpu", "Slowest part right now: the graphics card (GPU) is fully busy."},
      {"disk", &kWindows, "disk", "Slowest part right now: the disk is fully busy."},
      {"heat", &kWindows, "flame",
       "Slowest part right now: heat – the PC is holding itself back. Keep it plugged in with "
       "the vents clear."},
      {"memory", &kWindows, "memory",
       "Slowest part right now: memory – it's almost full, so Windows uses the disk."},
      {"memory", &kLinux, "memory",
       "Slowest part right now: memory – it's almost full, so Linux uses the disk."},
      {"", &kWindows, nullptr, nullptr},
      {"CPU", &kWindows, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    auto item = boosting::bottleneckItem(c.bottleneck, *c.terms);
    if (!c.icon) {
      EXPECT_FALSE(item) << c.bottleneck;
      continue;
    }
    ASSERT_TRUE(item) << c.bottleneck;
    EXPECT_EQ(*item, (NowItem{c.icon, c.text}));
  }
}

// Facts for a running boost whose target was raised, with autopilot on and nothing else set, so
// nowItemsFrom returns only the priority line.
NowFacts boostingFacts(std::string name = "Ollama") {
  NowFacts f;
  f.boosting = true;
  f.targetName = std::move(name);
  f.targetRaised = true;
  f.autopilot = true;
  return f;
}

// The first line says what happened to the target's priority, nothing more.
TEST(NowItems, ATargetNotRaisedIsNotSaidToBe) {
  NowFacts f = boostingFacts();
  f.targetRaised = false;
  // The refusal reason is shown in parentheses after the "couldn't be raised" sentence.
  f.raiseRefused = "Quorvane+ lacks the right to raise priorities: CAP_SYS_NICE or a high enough "
                   "RLIMIT_NICE";
  const std::vector<NowItem> items = boosting::nowItemsFrom(f, kWindows);
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items.front(),
            (NowItem{"bolt", "Ollama's priority couldn't be raised (Quorvane+ lacks the right to "
                             "raise priorities: CAP_SYS_NICE or a high enough RLIMIT_NICE)"}));
  // Once the target is raised, the full-speed line is shown and the refusal reason no longer
  // appears.
  f.targetRaised = true;
  EXPECT_EQ(boosting::nowItemsFrom(f, kWindows).front().Text,
            "Ollama has High priority and runs at full speed (no Efficiency mode)");
}

// Lines come in a fixed order: priority, slowed apps, efficiency-mode helpers, power, awake,
// auto-off and bottleneck. Slowed app names lose ".exe" and ".EXE", and helpers show three names
// and count the fourth.
TEST(NowItems, WhileBoostingEachThingTheBoostDoesInOrder) {
  NowFacts f = boostingFacts();
  f.heldBack = {"chrome.exe", "Teams.EXE"};
  f.helpers = {"OneDrive", "Windows Search", "Phone Link", "Xbox"};
  f.powerChanged = true;
  f.keepingAwake = true;
  f.autoOff = true;
  f.bottleneck = "gpu";
  const std::vector<NowItem> want = {
      {"bolt", "Ollama has High priority and runs at full speed (no Efficiency mode)"},
      {"tortoise", "2 busy background apps slowed: chrome, Teams"},
      {"leaf", "Efficiency mode for OneDrive, Windows Search, Phone Link and 1 more"},
      {"gauge", "Power mode: Best performance"},
      {"sun", "Keeping the PC awake"},
      {"moon", "Turns off by itself after 2 minutes of idle"},
      {"gpu", "Slowest part right now: the graphics card (GPU) is fully busy."},
  };
  EXPECT_EQ(boosting::nowItemsFrom(f, kWindows), want);
}

// The count covers every name and is singular only for one, while the list stops after three
// names.
TEST(NowItems, HeldBackCountIsSingularForOneAndNamesStopAtThree) {
  struct Case {
    std::vector<std::string> names;
    const char* text;
  } cases[] = {
      {{"chrome.exe"}, "1 busy background app slowed: chrome"},
      {{"a.exe", "b.exe", "c.exe"}, "3 busy background apps slowed: a, b, c"},
      {{"a.exe", "b.exe", "c.exe", "d.exe", "e.exe"}, "5 busy background apps slowed: a, b, c and 2 more"},
  };
  for (const auto& c : cases) {
    NowFacts f = boostingFacts();
    f.heldBack = c.names;
    const auto items = boosting::nowItemsFrom(f, kWindows);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1], (NowItem{"tortoise", c.text}));
  }
}

TEST(NowItems, IdleCountdownShowsWholeSecondsLeft) {
  struct Case {
    std::optional<double> idle;
    const char* text;
  } cases[] = {
      {75, "Ollama is idle – Boost turns off in 0:45"},
      {75.9, "Ollama is idle – Boost turns off in 0:45"},
      {0, "Ollama is idle – Boost turns off in 2:00"},
      {0.5, "Ollama is idle – Boost turns off in 2:00"},
      {59, "Ollama is idle – Boost turns off in 1:01"},
      {119.99, "Ollama is idle – Boost turns off in 0:01"},
      {120, "Ollama is idle – Boost turns off in 0:00"},
      {500, "Ollama is idle – Boost turns off in 0:00"},
      {std::nullopt, "Turns off by itself after 2 minutes of idle"},
  };
  for (const auto& c : cases) {
    NowFacts f = boostingFacts();
    f.autoOff = true;
    f.idleSeconds = c.idle;
    const auto items = boosting::nowItemsFrom(f, kWindows);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1], (NowItem{"moon", c.text}));
  }
  // Without auto-off there is no countdown, even while idle.
  NowFacts f = boostingFacts();
  f.idleSeconds = 30;
  // Only the priority line remains because autoOff is unset.
  EXPECT_EQ(boosting::nowItemsFrom(f, kWindows).size(), 1u);
}

// Without a boost, a heat pause is reported first; otherwise the autopilot state picks the
// watching line or the off line. A bottleneck adds a second line, and slowed apps and keeping
// awake are not shown.
TEST(NowItems, WithoutABoostOneLineSaysWhy) {
  struct Case {
    bool heatPaused, autopilot;
    const char* bottleneck;
    std::vector<NowItem> want;
  } cases[] = {
      {true, true, "",
       {{"flame", "Paused to let the PC cool down. Boost comes back once it's cooler."}}},
      {false, true, "",
       {{"eye",
         "Nothing to do. Watching for an app that works hard for 5 seconds – then it boosts it, "
         "no password needed."}}},
      {false, false, "memory",
       {{"pause", "Autopilot is off. Use the Boost button, or turn Autopilot on in Settings."},
        {"memory", "Slowest part right now: memory – it's almost full, so Linux uses the disk."}}},
      {true, false, "heat",
       {{"flame", "Paused to let the PC cool down. Boost comes back once it's cooler."},
        {"flame",
         "Slowest part right now: heat – the PC is holding itself back. Keep it plugged in with "
         "the vents clear."}}},
  };
  for (const auto& c : cases) {
    NowFacts f;
    f.heatPaused = c.heatPaused;
    f.autopilot = c.autopilot;
    f.bottleneck = c.bottleneck;
    // What the Booster holds does not show without a boost.
    f.heldBack = {"x.exe"};
    f.keepingAwake = true;
    // The Linux terms make the memory line name Linux.
    EXPECT_EQ(boosting::nowItemsFrom(f, kLinux), c.want) << c.bottleneck;
  }
}

// The workload picks the CPU, GPU or both wording, and the choice only adds "(set by you)" when it
// is not auto, so App with workload cpu and choice both reads "on the CPU". An unknown or empty
// workload always shows the watching text, whatever the choice.
TEST(RunsOnText, KindThenWhereItRuns) {
  struct Case {
    const char* label;
    const char* workload;
    const char* choice;
    const char* want;
  } cases[] = {
      {"AI app", "gpu", "gpu", "AI app on the GPU (set by you)"},
      {"AI app", "gpu", "auto", "AI app on the GPU"},
      {"Game", "cpu", "auto", "Game on the CPU"},
      {"Video app", "both", "both", "Video app on CPU and GPU (set by you)"},
      {"App", "cpu", "both", "App on the CPU (set by you)"},
      {"3D app", "unknown", "auto", "3D app, watching what it uses…"},
      {"Music app", "unknown", "gpu", "Music app, watching what it uses…"},
      {"App", "", "auto", "App, watching what it uses…"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(boosting::runsOnText(c.label, c.workload, c.choice), c.want) << c.want;
}

}  // namespace
