/*
 * Drives switchToBestPerformance and undoPowerChange through two fakes. ScriptedPrograms answers
 * powercfg command lines from a table and records each call. FakeOverlay stands in for the overlay
 * read and set callbacks. The overlay is expected to come first: when both callbacks exist and
 * reading and setting work, the best-performance overlay is set and powercfg never runs. Otherwise
 * /getactivescheme, /list and /setactive run in that order, and any failure ends the chain with no
 * change. The returned change holds the texts that undoPowerChange restores only when they parse
 * as GUIDs. The file also covers GUID text parsing, the GPU preference write and the throttling
 * masks.
 */
#include "os/windows/parse/power_mode_switch.h"

#include <gtest/gtest.h>

#include <map>

#include "os/windows/parse/gpu_preference.h"
#include "os/windows/parse/power_throttling.h"
#include "os/windows/parse/powercfg_text.h"

namespace os::win {
namespace {

// The lower-case form of the plan GUID. restorePlan is expected in this form even though
// kActiveBalanced prints it in upper case.
const char* kBalanced = "381b4222-f694-41f0-9685-ff5bb260df2e";

const char* kActiveBalanced =
    "Power Scheme GUID: 381B4222-F694-41F0-9685-FF5BB260DF2E  (Balanced)\r\n";
// Contains the High performance plan, so the chain reaches /setactive. kListWithout lacks it,
// which stops the chain after /list.
const char* kListWithHighPerformance =
    "\r\nExisting Power Schemes (* Active)\r\n-----------------------------------\r\n"
    "Power Scheme GUID: 381b4222-f694-41f0-9685-ff5bb260df2e  (Balanced) *\r\n"
    "Power Scheme GUID: 8C5E7FDA-E8BF-4A96-9A85-A6E23A8C635C  (High performance)\r\n"
    "Power Scheme GUID: a1841308-3541-4fab-bc81-f71556f20b4a  (Power saver)\r\n";
const char* kListWithout =
    "Power Scheme GUID: 381b4222-f694-41f0-9685-ff5bb260df2e  (Balanced) *\r\n";

// powercfg as a table of answers by command line; every call is recorded.
class ScriptedPrograms : public Programs {
 public:
  // Keyed by the program and its arguments joined with single spaces, for example "powercfg
  // /list".
  std::map<std::string, RunResult> answers;
  std::vector<std::string> calls;

  RunResult runHidden(const std::string& program, const std::vector<std::string>& args) override {
    std::string line = program;
    for (const auto& a : args) line += " " + a;
    calls.push_back(line);
    auto it = answers.find(line);
    // A line with no answer gets empty output and an error text, which simulates a failing
    // powercfg. Erasing an answer makes that command fail.
    return it != answers.end() ? it->second : RunResult{"", "exit status 1"};
  }
  // The switch is never expected to elevate or start anything detached here, so these report
  // failure.
  bool runElevated(const std::string&, const std::vector<std::string>&) override { return false; }
  bool runElevatedNoWait(const std::string&, const std::vector<std::string>&) override {
    return false;
  }
  std::string startDetached(const std::string&, const std::vector<std::string>&) override {
    return "not started here";
  }
};

// The overlay calls: the effective overlay (none = reading fails), whether setting works.
struct FakeOverlay {
  // Defaults to the all-zero GUID, which these tests treat as the balanced overlay. reset() makes
  // the read report failure.
  std::optional<util::Guid> effective = util::Guid{};
  bool setWorks = true;
  std::vector<std::string> set;
  // Clearing withGet or withSet leaves that callback empty, to model a system without that overlay
  // call.
  OverlayCalls calls(bool withGet = true, bool withSet = true) {
    OverlayCalls c;
    if (withGet) c.effective = [this] { return effective; };
    if (withSet)
      c.setActive = [this](const util::Guid& g) {
        set.push_back(util::guidString(g));
        return setWorks;
      };
    return c;
  }
};

// A null text leaves that query unanswered, so it fails. The /setactive answer is always present
// unless a test erases it.
ScriptedPrograms machineOn(const char* active, const char* list) {
  ScriptedPrograms p;
  if (active) p.answers["powercfg /getactivescheme"] = {active, ""};
  if (list) p.answers["powercfg /list"] = {list, ""};
  p.answers[std::string("powercfg /setactive ") + kHighPerformancePlan] = {"", ""};
  return p;
}

// restoreMode holds the overlay that was active before, and restorePlan stays empty because no
// plan was touched.
TEST(PowerModeSwitch, TheOverlayComesFirst) {
  FakeOverlay overlay;  // the balanced overlay is the all-zero GUID
  ScriptedPrograms programs = machineOn(kActiveBalanced, kListWithHighPerformance);
  auto change = switchToBestPerformance(overlay.calls(), programs);
  ASSERT_TRUE(change);
  EXPECT_EQ(change->message, "Power mode set to Best performance");
  EXPECT_EQ(change->restoreMode, "00000000-0000-0000-0000-000000000000");
  EXPECT_EQ(change->restorePlan, "");
  EXPECT_EQ(overlay.set, std::vector<std::string>{"ded574b5-45a0-4f42-8737-46345c09c238"});
  EXPECT_TRUE(programs.calls.empty());
}

// A falsy result means nothing was changed and there is nothing to undo.
TEST(PowerModeSwitch, AlreadyInBestPerformanceChangesNothing) {
  FakeOverlay overlay;
  overlay.effective = kBestPerformanceOverlay;
  ScriptedPrograms programs = machineOn(kActiveBalanced, kListWithHighPerformance);
  EXPECT_FALSE(switchToBestPerformance(overlay.calls(), programs));
  EXPECT_TRUE(overlay.set.empty());
  EXPECT_TRUE(programs.calls.empty()) << "no plan switch either";
}

// Every case lands on the plan path. "only one of them" shows that the overlay is used only when
// both callbacks are present.
TEST(PowerModeSwitch, ThePlanWhenTheOverlayCantBeUsed) {
  struct Case {
    const char* what;
    bool readWorks, setWorks, withGet, withSet;
  };
  const Case cases[] = {
      {"reading fails", false, true, true, true},
      {"setting fails", true, false, true, true},
      {"no overlay calls", true, true, false, false},
      {"only one of them", true, true, true, false},
  };
  for (const auto& c : cases) {
    FakeOverlay overlay;
    if (!c.readWorks) overlay.effective.reset();
    overlay.setWorks = c.setWorks;
    ScriptedPrograms programs = machineOn(kActiveBalanced, kListWithHighPerformance);
    auto change = switchToBestPerformance(overlay.calls(c.withGet, c.withSet), programs);
    ASSERT_TRUE(change) << c.what;
    EXPECT_EQ(change->message, "Power plan set to High performance") << c.what;
    EXPECT_EQ(change->restoreMode, "") << c.what;
    EXPECT_EQ(change->restorePlan, kBalanced) << c.what;
    EXPECT_EQ(programs.calls, (std::vector<std::string>{
                                  "powercfg /getactivescheme", "powercfg /list",
                                  std::string("powercfg /setactive ") + kHighPerformancePlan}))
        << c.what;
  }
}

// The calls column shows where the chain stopped: 1 means after /getactivescheme, 2 after /list
// and 3 after a failed /setactive.
TEST(PowerModeSwitch, NoPlanChangeWhenPowercfgSaysNo) {
  struct Case {
    const char* what;
    const char* active;
    const char* list;
    bool setWorks;
    size_t calls;
  };
  // The active scheme is already the target plan, so neither /list nor /setactive may follow.
  const std::string activeHP =
      std::string("Power Scheme GUID: ") + kHighPerformancePlan + "  (High performance)";
  const Case cases[] = {
      {"already the High performance plan", activeHP.c_str(), kListWithHighPerformance, true, 1},
      {"the plan is not on this machine", kActiveBalanced, kListWithout, true, 2},
      {"getactivescheme fails", nullptr, kListWithHighPerformance, true, 1},
      {"its output holds no GUID", "Access denied.", kListWithHighPerformance, true, 1},
      {"list fails", kActiveBalanced, nullptr, true, 2},
      {"setactive fails", kActiveBalanced, kListWithHighPerformance, false, 3},
  };
  for (const auto& c : cases) {
    ScriptedPrograms programs = machineOn(c.active, c.list);
    if (!c.setWorks)
      programs.answers.erase(std::string("powercfg /setactive ") + kHighPerformancePlan);
    // OverlayCalls{} has no callbacks, which forces the plan path in every case.
    EXPECT_FALSE(switchToBestPerformance(OverlayCalls{}, programs)) << c.what;
    EXPECT_EQ(programs.calls.size(), c.calls) << c.what;
  }
}

// Each saved text is restored only when the whole text is a GUID. Upper-case plan text is lowered
// before /setactive. Text with anything around it, such as a leading space or extra switches, runs
// no command.
TEST(PowerModeSwitch, UndoPutsBackOnlyWhatParses) {
  struct Case {
    const char* what;
    std::string mode, plan;
    std::vector<std::string> overlaySet, powercfg;
  };
  const Case cases[] = {
      {"both",
       "00000000-0000-0000-0000-000000000000",
       kBalanced,
       {"00000000-0000-0000-0000-000000000000"},
       {std::string("powercfg /setactive ") + kBalanced}},
      {"upper-case plan text",
       "",
       "381B4222-F694-41F0-9685-FF5BB260DF2E",
       {},
       {std::string("powercfg /setactive ") + kBalanced}},
      {"nothing recorded", "", "", {}, {}},
      {"damaged texts", "not-a-guid", "381b4222-f694-41f0-9685-ff5bb260df2e /delete x", {}, {}},
      {"a plan with more text around it", "", std::string(" ") + kBalanced, {}, {}},
  };
  for (const auto& c : cases) {
    FakeOverlay overlay;
    ScriptedPrograms programs;
    undoPowerChange(overlay.calls(), programs, c.mode, c.plan);
    EXPECT_EQ(overlay.set, c.overlaySet) << c.what;
    EXPECT_EQ(programs.calls, c.powercfg) << c.what;
  }
  // Without the overlay call the plan still comes back.
  ScriptedPrograms programs;
  // Without overlay callbacks the mode is skipped, but the plan still gets its single /setactive
  // call.
  undoPowerChange(OverlayCalls{}, programs, "00000000-0000-0000-0000-000000000000", kBalanced);
  EXPECT_EQ(programs.calls.size(), 1u);
}

// firstGuid returns the first GUID found anywhere in the text, lower-cased; a 35-character
// near-GUID yields nothing. isGuidText accepts only the bare 36 characters, without braces or a
// trailing newline.
TEST(PowercfgText, FirstGuidInAnyLanguage) {
  EXPECT_EQ(firstGuid(kActiveBalanced), kBalanced);
  EXPECT_EQ(
      firstGuid(
          "GUID des Energieschemas: a1841308-3541-4FAB-bc81-f71556f20b4a  (Energiesparmodus)\n"
          "381b4222-f694-41f0-9685-ff5bb260df2e"),
      "a1841308-3541-4fab-bc81-f71556f20b4a");
  EXPECT_FALSE(firstGuid("381b4222-f694-41f0-9685-ff5bb260df2"));  // one digit short
  EXPECT_FALSE(firstGuid(""));
  EXPECT_TRUE(isGuidText(kHighPerformancePlan));
  EXPECT_FALSE(isGuidText(std::string(kHighPerformancePlan) + "\n"));
  EXPECT_FALSE(isGuidText("{8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c}"));
}

// The user's graphics preferences as a table.
class TableRegistry : public Registry {
 public:
  // Reads and writes succeed only under CurrentUser. A refusing registry makes every write fail.
  std::map<std::string, std::string> values;  // "key|name" -> text
  bool refuse = false;
  std::optional<std::string> getString(RegRoot root, const std::string& path,
                                       const std::string& name) override {
    auto it = values.find(path + "|" + name);
    if (root != RegRoot::CurrentUser || it == values.end()) return std::nullopt;
    return it->second;
  }
  std::optional<uint64_t> getNumber(RegRoot, const std::string&, const std::string&) override {
    return std::nullopt;
  }
  bool setString(RegRoot root, const std::string& path, const std::string& name,
                 const std::string& value) override {
    if (refuse || root != RegRoot::CurrentUser) return false;
    values[path + "|" + name] = value;
    return true;
  }
  void remove(RegRoot, const std::string& path, const std::string& name) override {
    values.erase(path + "|" + name);
  }
};

// The preference is written only when no GpuPreference entry is stored yet. An unrelated stored
// value is replaced, not extended, and an empty program path writes nothing.
TEST(GpuPreference, WrittenOnlyWhereNobodyChoseYet) {
  const std::string key = std::string(kGpuPreferencesKey) + "|";
  const std::string game = "C:\\Games\\game.exe";
  struct Case {
    const char* what;
    std::optional<std::string> existing;
    bool refuse;
    bool written;
    std::string after;
  };
  const Case cases[] = {
      {"nothing yet", std::nullopt, false, true, "GpuPreference=2;"},
      {"an unrelated value", "SwapEffectUpgradeEnable=1;", false, true, "GpuPreference=2;"},
      {"the user chose power saving", "GpuPreference=1;", false, false, "GpuPreference=1;"},
      {"chosen among other settings", "SwapEffectUpgradeEnable=1;GpuPreference=0;", false, false,
       "SwapEffectUpgradeEnable=1;GpuPreference=0;"},
      {"writing fails", std::nullopt, true, false, ""},
  };
  for (const auto& c : cases) {
    TableRegistry reg;
    reg.refuse = c.refuse;
    if (c.existing) reg.values[key + game] = *c.existing;
    EXPECT_EQ(writeHighPerformanceGpuPreference(reg, game), c.written) << c.what;
    // operator[] creates an empty entry when nothing was written, which is why the failing case
    // expects "".
    EXPECT_EQ(reg.values[key + game], c.after) << c.what;
  }
  TableRegistry reg;
  EXPECT_FALSE(writeHighPerformanceGpuPreference(reg, ""));
  EXPECT_TRUE(reg.values.empty());
}

// Version is 1 for every setting. On sets both the control and state bits, Off sets only the
// control bit, and Default clears both.
TEST(PowerThrottling, EfficiencyModeMasks) {
  struct Case {
    Efficiency e;
    uint32_t control, state;
  };
  const Case cases[] = {
      {Efficiency::On, 1, 1}, {Efficiency::Off, 1, 0}, {Efficiency::Default, 0, 0}};
  for (const auto& c : cases) {
    auto s = throttlingFor(c.e);
    EXPECT_EQ(s.Version, 1u);
    EXPECT_EQ(s.ControlMask, c.control);
    EXPECT_EQ(s.StateMask, c.state);
  }
}

}  // namespace
}  // namespace os::win
