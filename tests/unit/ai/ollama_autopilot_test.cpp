/*
 * Tests the Ollama autopilot's step function with a rig that calls it every 3 seconds of monotonic
 * time. It checks when the step stays still, how idle time is counted, and when the last model is
 * preloaded. It checks when a model is unloaded for a busy app short of memory and when tuned
 * settings are applied. It also covers the context chosen for a model and when video memory counts
 * as tight.
 */
#include "ai/ollama_autopilot.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace std::chrono_literals;
using Kind = ai::OllamaAutopilotDecision::Kind;
constexpr int64_t kGiB = int64_t(1) << 30;

monitor::GPUInfo card(double gb, bool integrated = false) {
  monitor::GPUInfo g;
  g.Name = "Card";
  // The LUID is built from the size, so card(8) is luid-8; that is the key vramUsed and OllamaVram
  // fill in the stats.
  g.LUID = "luid-" + std::to_string(int(gb));
  g.DedicatedBytes = uint64_t(gb * double(kGiB));
  g.Integrated = integrated;
  return g;
}

boosting::AppGroup group(const std::string& key, double cpu, double gpu, const std::string& name) {
  boosting::AppGroup g;
  g.Key = key;
  g.Name = name;
  g.CPU = cpu;
  g.GPU = gpu;
  return g;
}

// One machine, one Ollama and the step's state, stepped every 3 seconds.
struct Rig {
  ai::OllamaAutopilotState st;
  ai::OllamaSnapshot o;
  std::vector<boosting::AppGroup> groups;
  monitor::Hardware hw;
  monitor::SystemStats stats;
  ai::OllamaAutopilotInputs in;
  util::MonoTime now{};

  // The plain case each test edits: Ollama runs with one 8B model installed and none loaded, on 32
  // GB RAM and one 8 GB card. Memory is half used with 20 GB free, Autopilot is on and that model
  // is the last one.
  Rig() {
    o.Running = true;
    o.Models = {{"llama3.1:8b", 4920733696, 8, "Q4_K_M"}};
    hw.RAMBytes = 32 * kGiB;
    hw.GPUs = {card(8)};
    stats.Memory.MemoryLoad = 50;
    stats.Memory.AvailPhys = 20 * kGiB;
    in.autopilot = true;
    in.lastModel = "llama3.1:8b";
    in.ollama = &o;
    in.groups = &groups;
    in.hw = &hw;
    in.stats = &stats;
  }
  ai::OllamaAutopilotDecision step() {
    // Time moves before each call, so step n runs at 3n seconds.
    now += 3s;
    in.now = now;
    return ai::ollamaAutopilotStep(st, in);
  }
  // Steps until one does something; the decision and how many steps it took.
  std::pair<ai::OllamaAutopilotDecision, int> untilAction(int limit = 40) {
    for (int i = 1; i <= limit; ++i) {
      auto d = step();
      if (d.kind != Kind::none) return {d, i};
    }
    // Gives limit + 1 steps and a none decision when nothing happened, so 41 from untilAction(40)
    // means no action at all.
    return {{}, limit + 1};
  }
  void vramUsed(double fraction) {
    stats.GPU.dedicatedUsed[hw.GPUs[0].LUID] =
        uint64_t(std::ceil(fraction * double(hw.GPUs[0].DedicatedBytes)));
  }
  void busyGame() {
    groups = {group("game.exe", 50, 80, "Game")};
    in.target = groups[0];
  }
};

TEST(OllamaAutopilot, NothingChangesWhenItMustNotRun) {
  struct Case {
    const char* what;
    void (*setup)(Rig&);
  } cases[] = {
      {"Autopilot off", [](Rig& r) { r.in.autopilot = false; }},
      {"not running", [](Rig& r) { r.o.Running = false; }},
      {"restarting", [](Rig& r) { r.o.Restarting = true; }},
      {"speed test", [](Rig& r) { r.o.Testing = "llama3.1:8b"; }},
  };
  for (const auto& c : cases) {
    Rig r;
    // The idle count starts at 12 so that any counting or reset would show.
    r.st.ollamaIdleFor = 12;
    c.setup(r);
    for (int i = 0; i < 30; ++i) EXPECT_EQ(r.step().kind, Kind::none) << c.what;
    EXPECT_EQ(r.st.ollamaIdleFor, 12) << c.what;
    EXPECT_FALSE(r.st.preloaded) << c.what;
    EXPECT_FALSE(r.st.tuneChecked) << c.what;
  }
}

TEST(OllamaAutopilot, IdlenessCountsInStepsOfThreeAndBusyResetsIt) {
  struct Case {
    double cpu, gpu;
    // Busy starts at 3 % CPU or 5 % GPU: below both, two steps add 6 seconds, and reaching either
    // resets the count to 0.
    int after2;
  } cases[] = {{0, 0, 6}, {2.9, 4.9, 6}, {3, 0, 0}, {0, 5, 0}, {50, 50, 0}};
  for (const auto& c : cases) {
    Rig r;
    r.in.lastModel.clear();
    // With no last model and manual settings there is no preload or tuning, so only the idle count
    // moves.
    r.in.manual = true;
    r.groups = {group("ollama.exe", c.cpu, c.gpu, "Ollama")};
    r.step();
    r.step();
    EXPECT_EQ(r.st.ollamaIdleFor, c.after2) << c.cpu << " " << c.gpu;
  }
}

TEST(OllamaAutopilot, PreloadsTheLastModelAtTheThirdIdleStepOnce) {
  Rig r;
  r.in.manual = true;  // no tuning in the way
  auto [d, steps] = r.untilAction();
  EXPECT_EQ(steps, 3);
  EXPECT_EQ(d.kind, Kind::preload);
  EXPECT_EQ(d.model, "llama3.1:8b");
  EXPECT_EQ(d.icon, "bolt");
  EXPECT_EQ(d.text, "Loaded llama3.1:8b ahead of time so your first answer comes quickly");
  EXPECT_EQ(r.st.modelAction, d.text);
  // Forty more idle steps bring nothing, so the preload happens once per state.
  EXPECT_EQ(r.untilAction(40).second, 41);  // never again in this run
}

TEST(OllamaAutopilot, PreloadNeedsRoomAndAQuietTarget) {
  struct Case {
    const char* what;
    void (*setup)(Rig&);
    bool loads;
  } cases[] = {
      {"plain", [](Rig&) {}, true},
      {"model not installed", [](Rig& r) { r.in.lastModel = "gone:1b"; }, false},
      {"no last model", [](Rig& r) { r.in.lastModel.clear(); }, false},
      {"a model is loaded", [](Rig& r) { r.o.Loaded = {{"other", 1, 1}}; }, false},
      {"too little free memory", [](Rig& r) { r.stats.Memory.AvailPhys = 7 * kGiB; }, false},
      {"a busy target", [](Rig& r) { r.busyGame(); }, false},
      {"a quiet target",
       [](Rig& r) {
         r.groups = {group("notepad.exe", 1, 0, "Notepad")};
         r.in.target = r.groups[0];
       },
       true},
      {"the target is Ollama itself, busy",
       [](Rig& r) { r.in.target = group("ollama.exe", 50, 80, "Ollama"); }, true},
  };
  for (const auto& c : cases) {
    Rig r;
    r.in.manual = true;
    c.setup(r);
    auto [d, steps] = r.untilAction();
    EXPECT_EQ(d.kind == Kind::preload, c.loads) << c.what;
  }
}

TEST(OllamaAutopilot, UnloadsAfterAMinuteIdleWhenABusyAppRunsShortOfMemory) {
  struct Case {
    const char* what;
    int load;
    double vram;
    bool unloads;
  } cases[] = {
      {"memory 87 %, video memory 91 %", 87, 0.91, false},
      {"video memory 92 %", 87, 0.92, true},
      {"memory 88 %", 88, 0.5, true},
  };
  for (const auto& c : cases) {
    Rig r;
    r.in.manual = true;
    r.st.preloaded = true;
    r.o.Loaded = {{"llama3.1:8b", 5.5, 1}};
    r.busyGame();
    // Either 88 % memory load or 92 % video memory is enough; 87 % and 91 % together are not.
    r.stats.Memory.MemoryLoad = uint32_t(c.load);
    r.vramUsed(c.vram);
    auto [d, steps] = r.untilAction();
    if (!c.unloads) {
      EXPECT_EQ(d.kind, Kind::none) << c.what;
      continue;
    }
    EXPECT_EQ(steps, 20) << c.what;  // 60 idle seconds
    EXPECT_EQ(d.kind, Kind::unload) << c.what;
    EXPECT_EQ(d.model, "llama3.1:8b");
    // freedGB is the loaded model's size, which the text also shows.
    EXPECT_DOUBLE_EQ(d.freedGB, 5.5);
    EXPECT_EQ(d.icon, "eject");
    EXPECT_EQ(d.text, "Unloaded llama3.1:8b (5.5 GB) – Game needed the memory");
    EXPECT_EQ(r.st.ollamaIdleFor, 0);
  }
}

TEST(OllamaAutopilot, NeverUnloadsForOllamaItselfOrAQuietTarget) {
  for (auto target : {group("ollama.exe", 50, 80, "Ollama"), group("game.exe", 5, 10, "Game")}) {
    Rig r;
    r.in.manual = true;
    r.st.preloaded = true;
    r.o.Loaded = {{"llama3.1:8b", 5.5, 1}};
    r.in.target = target;
    r.stats.Memory.MemoryLoad = 95;
    // A 95 % memory load would be enough for a busy game, but neither of these targets leads to an
    // unload.
    EXPECT_EQ(r.untilAction(40).first.kind, Kind::none) << target.Key;
  }
}

TEST(OllamaAutopilot, TunesAfterThirtyIdleSecondsAndChecksAgainEveryThirty) {
  Rig r;
  r.st.preloaded = true;
  r.o.Loaded = {{"llama3.1:8b", 5.5, 1}};
  auto [d, steps] = r.untilAction();
  // Without manual settings tuning comes first, after 30 idle seconds; preloaded is set beforehand
  // so the preload does not come earlier.
  EXPECT_EQ(steps, 10);
  EXPECT_EQ(d.kind, Kind::tune);
  EXPECT_EQ(d.model, "llama3.1:8b");  // loaded again after the restart
  EXPECT_EQ(d.settings, (ai::OllamaSettings{"30m", true, true, true, 32768}));
  EXPECT_EQ(d.icon, "wand");
  EXPECT_EQ(d.text,
            "Tuned Ollama for speed: flash attention, smaller memory cache, one model at a time, "
            "32K chat length");
  // Applied now matches: the next checks find nothing; they come at most every 30 s.
  r.o.Applied = d.settings;
  const auto checked = *r.st.tuneChecked;
  for (int i = 0; i < 10; ++i) EXPECT_EQ(r.step().kind, Kind::none);
  EXPECT_EQ(*r.st.tuneChecked, checked);
  r.step();
  // Ten steps after the tune is exactly 30 s and brings no new check; the eleventh step, 33 s
  // after, does, so a check needs more than 30 s to have passed.
  EXPECT_EQ(*r.st.tuneChecked, checked + 33s);
}

TEST(OllamaAutopilot, ManualSettingsAreNeverTunedAndEqualSettingsLetThePreloadRun) {
  Rig r;
  r.in.manual = true;
  // Starting at 27 idle seconds, one step reaches 30, and with manual settings no tuning check is
  // recorded.
  r.st.ollamaIdleFor = 27;
  auto d = r.step();
  EXPECT_EQ(d.kind, Kind::preload);
  EXPECT_FALSE(r.st.tuneChecked);

  Rig same;
  // Applied already equals what tunedSettings would pick, so the check finds nothing to change, is
  // recorded, and the preload runs in the same step.
  same.o.Applied = ai::tunedSettings(same.o, same.in.lastModel, same.hw);
  same.st.ollamaIdleFor = 27;
  d = same.step();
  EXPECT_EQ(d.kind, Kind::preload);  // nothing to tune: the same step loads the model
  EXPECT_TRUE(same.st.tuneChecked);
}

TEST(OllamaContext, LongestThatKeepsTheModelWithinItsBudget) {
  struct Case {
    const char* what;
    std::vector<monitor::GPUInfo> gpus;
    double ramGB;
    std::string last;
    std::vector<ai::InstalledModel> models;
    std::vector<ai::LoadedModel> loaded;
    int want;
  } cases[] = {
      {"8 GB card", {card(8)}, 32, "m", {{"m", 4920733696, 8, "Q4_K_M"}}, {}, 32768},
      {"not installed", {card(8)}, 32, "gone", {{"m", 4920733696, 8, ""}}, {}, 8192},
      {"nothing fits", {card(4)}, 32, "m", {{"m", 6 * kGiB, 8, ""}}, {}, 4096},
      // 16 GB of RAM, no card: 0.95 × 8 GB.
      {"no card", {}, 16, "m", {{"m", int64_t(6.5 * double(kGiB)), 8, ""}}, {}, 8192},
      {"built-in", {card(2, true)}, 16, "m", {{"m", int64_t(6.5 * double(kGiB)), 8, ""}}, {}, 8192},
      {"first loaded model", {card(8)}, 32, "", {{"m", 4920733696, 0, ""}}, {{"m", 5, 1}}, 32768},
      {"last of two names", {card(8)}, 32, "m",
       {{"m", 1, 1, ""}, {"m", 7 * kGiB, 8, ""}}, {}, 4096},
  };
  for (const auto& c : cases) {
    monitor::Hardware hw;
    hw.RAMBytes = uint64_t(c.ramGB * double(kGiB));
    hw.GPUs = c.gpus;
    ai::OllamaSnapshot o;
    o.Models = c.models;
    o.Loaded = c.loaded;
    // The rows show a floor of 4096 and 8192 for a model that is not installed. With no card or a
    // built-in one, the model is judged against RAM. An empty last name falls back to the first
    // loaded model, and with a name listed twice the later entry is used.
    EXPECT_EQ(ai::bestOllamaContext(o, c.last, hw), c.want) << c.what;
  }
}

TEST(OllamaVram, TightAtNinetyTwoPercentOfTheLargestCard) {
  monitor::Hardware hw;
  hw.GPUs = {card(4), card(8)};
  monitor::gpuSample s;
  s.dedicatedUsed["luid-8"] = uint64_t(0.91 * 8 * double(kGiB));
  s.dedicatedUsed["luid-4"] = 4 * kGiB;
  // The 4 GB card is full, yet only the largest card is judged, and 91 % of it is not tight.
  EXPECT_FALSE(ai::vramTight(hw, s));
  s.dedicatedUsed["luid-8"] = uint64_t(std::ceil(0.92 * 8 * double(kGiB)));
  EXPECT_TRUE(ai::vramTight(hw, s));
  hw.GPUs = {card(8, true)};
  // A built-in largest card, or no card at all, is never tight.
  EXPECT_FALSE(ai::vramTight(hw, s));
  hw.GPUs.clear();
  EXPECT_FALSE(ai::vramTight(hw, s));
}

}  // namespace
