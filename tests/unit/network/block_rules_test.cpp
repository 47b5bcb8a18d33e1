// Block rules: the cleaned rule text, what reaches the firewall, what is listed in the
// settings (and only after the firewall took it), and what an unblock may remove.
#include "network/block_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/fake_firewall.h"
#include "network/block_keeper.h"
#include "unit/app/settings_samples.h"

namespace {

// Platform wording handed to BlockRules; its system field starts the refusal message, so the
// refused-change test runs with both sets.
const os::Terms kWindows{"Windows", "Recycle Bin", "File Explorer", "Windows Firewall"};
const os::Terms kLinux{"Linux", "Trash", "the file manager", "the firewall"};

// Members initialise in declaration order, and that matters here: the store needs the folder's
// path, and the rules object binds to the firewall and store declared above it.
struct Rig {
  settings_samples::TempFolder folder;
  app::SettingsStore settings{folder.str()};
  fakes::FakeFirewall firewall;
  network::BlockRules rules{firewall, settings, kWindows};

  // Rules as held in memory; a settings object with no Blocked list reads as empty.
  std::vector<app::BlockRule> listed() {
    auto s = settings.get();
    return s.Blocked ? *s.Blocked : std::vector<app::BlockRule>{};
  }
  // What a restart would read.
  std::vector<app::BlockRule> inFile() {
    // A second store loaded from the same folder sees only what was written to disk.
    app::SettingsStore again{folder.str()};
    again.load();
    auto s = again.get();
    return s.Blocked ? *s.Blocked : std::vector<app::BlockRule>{};
  }
};

TEST(SafeRuleText, DropsWhatCouldEndAQuoteOrACommandAndCutsAtSixtyCharacters) {
  const std::string seventy(70, 'x');
  const std::string cafe = "Caf\xc3\xa9 ";  // 5 characters, 6 bytes
  std::string cafes;
  // Sixty characters is twelve repetitions of five, so the expected cut is 12 × 6 = 72 bytes.
  for (int i = 0; i < 14; ++i) cafes += cafe;  // 70 characters
  // Quotes, apostrophes, ampersands, pipes, angle brackets, carets and control characters are
  // dropped while spaces stay, which is why the ampersand case leaves two spaces between Tool and
  // Co.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"Tom's \"Tool\" & Co", "Toms Tool  Co"},
      {"a|b<c>d^e", "abcde"},
      {std::string("tab\there\nnew\x01line\x1f"), "tabherenewline"},
      {seventy, std::string(60, 'x')},
      // Characters, not bytes: 60 of them, the last "é" whole.
      {cafes, cafes.substr(0, 12 * 6)},
      // Removed characters do not count towards the 60.
      {std::string(10, '"') + seventy, std::string(60, 'x')},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(network::safeRuleText(c.in), c.out) << c.in;
}

TEST(BlockRules, AnAppIsBlockedByItsPathUnderItsCleanedNameAndListedAsItWasNamed) {
  Rig rig;
  const std::string name = "Tom's \"Tool\" & Co";
  const std::string path = "C:\\Program Files\\Tool & Co\\tool.exe";
  auto r = rig.rules.blockApp(name, path);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.message, "");
  // The fake logs each add as rule name, path and address joined by bars; an app rule has an empty
  // address.
  EXPECT_EQ(rig.firewall.calls(),
            (std::vector<std::string>{"add Quorvane - Block Toms Tool  Co|" + path + "|"}));
  // Listed fields are rule name, label, path and address; the label keeps the text exactly as
  // given.
  const std::vector<app::BlockRule> want{{"Quorvane - Block Toms Tool  Co", name, path, ""}};
  EXPECT_EQ(rig.listed(), want);
  EXPECT_EQ(rig.inFile(), want);
  // A second block of the same app is a second rule of the same name.
  EXPECT_TRUE(rig.rules.blockApp(name, path).ok);
  EXPECT_EQ(rig.listed().size(), 2u);
}

TEST(BlockRules, AnAppWithoutAFileIsNotBlocked) {
  Rig rig;
  auto r = rig.rules.blockApp("Ghost", "");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "This app can't be blocked (its file isn't known).");
  // Refused before any firewall call, so nothing is saved either.
  EXPECT_TRUE(rig.firewall.calls().empty());
  EXPECT_TRUE(rig.listed().empty());
}

TEST(BlockRules, ARefusedChangeIsReportedWithTheSystemsNameAndListsNothing) {
  for (const os::Terms* terms : {&kWindows, &kLinux}) {
    Rig rig;
    // Built over the rig's fake and store but with the terms under test, so the message names that
    // system.
    network::BlockRules rules{rig.firewall, rig.settings, *terms};
    rig.firewall.accepted = false;
    const std::string want = std::string(terms->system) +
                             " didn't allow the change (the permission prompt was cancelled).";
    auto app = rules.blockApp("Tool", "/opt/tool/tool");
    auto server = rules.blockServer("203.0.113.9", "");
    EXPECT_FALSE(app.ok);
    EXPECT_EQ(app.message, want);
    EXPECT_FALSE(server.ok);
    EXPECT_EQ(server.message, want);
    EXPECT_EQ(rig.firewall.calls().size(), 2u);  // both were asked for
    EXPECT_TRUE(rig.listed().empty());
  }
}

// The expected canonical form lower-cases IPv6, compresses zero runs and reduces an IPv4-mapped
// address to its IPv4 part; the label is listed as given, markup included, and an empty label
// lists the address.
TEST(BlockRules, ServersAreBlockedByTheirCanonicalAddress) {
  struct Case {
    std::string given, label, canonical, listedLabel;
  } cases[] = {
      {"2001:db8::1", "", "2001:db8::1", "2001:db8::1"},
      {"2001:DB8:0:0::1", "", "2001:db8::1", "2001:db8::1"},
      {"::ffff:8.8.8.8", "dns.google", "8.8.8.8", "dns.google"},
      {"203.0.113.9", "cdn <b>example</b>", "203.0.113.9", "cdn <b>example</b>"},
      {"192.168.1.10", "", "192.168.1.10", "192.168.1.10"},  // a local server is a server
  };
  for (const Case& c : cases) {
    Rig rig;
    auto r = rig.rules.blockServer(c.given, c.label);
    ASSERT_TRUE(r.ok) << c.given;
    // The rule name and the firewall's address both use the canonical text, not the input.
    const std::string name = "Quorvane - Block " + c.canonical;
    EXPECT_EQ(rig.firewall.calls(), (std::vector<std::string>{"add " + name + "||" + c.canonical}));
    EXPECT_EQ(rig.listed(), (std::vector<app::BlockRule>{{name, c.listedLabel, "", c.canonical}}));
  }
}

TEST(BlockRules, WhatIsNoServerAddressRunsNothing) {
  // Rejected inputs include empty text, a host name, a bare integer, a zero-padded octet, a short
  // form, a leading space, a zone suffix, loopback and unspecified addresses in both families, a
  // mapped loopback, and trailing command or brace text.
  for (const char* bad : {"", "example.com", "134744072", "010.1.1.1", "10.1", " 8.8.8.8",
                          "fe80::1%eth0", "127.0.0.1", "127.8.9.1", "::1", "0.0.0.0",
                          "::", "::ffff:127.0.0.1", "8.8.8.8; rm -rf /", "1.2.3.4 }"}) {
    Rig rig;
    auto r = rig.rules.blockServer(bad, "x");
    EXPECT_FALSE(r.ok) << bad;
    EXPECT_EQ(r.message, "That's not a server address.") << bad;
    EXPECT_TRUE(rig.firewall.calls().empty()) << bad;
    EXPECT_TRUE(rig.listed().empty()) << bad;
  }
}

TEST(BlockRules, UnblockRemovesEveryRuleOfThatNameAndTellsTheFirewallWhatStays) {
  Rig rig;
  ASSERT_TRUE(rig.rules.blockApp("Tool", "/opt/tool/tool").ok);
  ASSERT_TRUE(rig.rules.blockServer("203.0.113.9", "cdn").ok);
  ASSERT_TRUE(rig.rules.blockApp("Tool", "/opt/tool/tool").ok);
  ASSERT_TRUE(rig.rules.blockApp("Other", "/opt/tool/tool").ok);  // same file, other name
  // Matching is by exact name: both Tool rules go, while Other survives although it shares the
  // path.
  auto r = rig.rules.unblock("Quorvane - Block Tool");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.message, "");
  EXPECT_EQ(rig.firewall.calls().back(), "remove Quorvane - Block Tool");
  const os::FirewallRule tool{"Quorvane - Block Tool", "/opt/tool/tool", ""};
  // The fake records the rules a removal drops and the ones it keeps, in listed order.
  EXPECT_EQ(rig.firewall.lastGone, (std::vector<os::FirewallRule>{tool, tool}));
  EXPECT_EQ(rig.firewall.lastKept,
            (std::vector<os::FirewallRule>{{"Quorvane - Block 203.0.113.9", "", "203.0.113.9"},
                                           {"Quorvane - Block Other", "/opt/tool/tool", ""}}));
  // The saved list keeps the surviving rules in their original order.
  std::vector<std::string> left;
  for (const auto& b : rig.inFile()) left.push_back(b.Name);
  EXPECT_EQ(left,
            (std::vector<std::string>{"Quorvane - Block 203.0.113.9", "Quorvane - Block Other"}));
}

TEST(BlockRules, OnlyListedRulesOfTheProgramsOwnAreRemoved) {
  Rig rig;
  ASSERT_TRUE(rig.rules.blockServer("203.0.113.9", "").ok);
  // Listed, but not one of ours by its name (an edited settings file).
  rig.settings.with([](app::Settings& s) {
    s.Blocked->push_back({"Block everything", "x", "", "1.1.1.1"});
  });
  const size_t before = rig.firewall.calls().size();
  // Refused names are a listed one without the prefix, a prefixed one that was never listed, the
  // bare prefix, empty text, and a listed name in a different case, so the name check is
  // case-sensitive.
  for (const char* name : {"Block everything", "Quorvane - Block 198.51.100.1", "Quorvane - Block ",
                           "", "quorvane - block 203.0.113.9"}) {
    auto r = rig.rules.unblock(name);
    EXPECT_FALSE(r.ok) << name;
    EXPECT_EQ(r.message, "That rule wasn't made by Quorvane.") << name;
  }
  EXPECT_EQ(rig.firewall.calls().size(), before);  // nothing ran
  // The server rule and the hand-added entry are both still listed.
  EXPECT_EQ(rig.listed().size(), 2u);
}

TEST(BlockRules, ARuleTheFirewallStillHoldsStaysListed) {
  Rig rig;
  ASSERT_TRUE(rig.rules.blockServer("2001:db8::1", "").ok);
  rig.firewall.removable = false;  // refused, or the check could not run
  auto r = rig.rules.unblock("Quorvane - Block 2001:db8::1");
  EXPECT_FALSE(r.ok);
  // The message uses the rig's Windows terms.
  EXPECT_EQ(r.message, "Windows didn't allow the change (the permission prompt was cancelled).");
  // The rule stays saved while the firewall still reports it.
  EXPECT_EQ(rig.inFile().size(), 1u);
  rig.firewall.removable = true;  // e.g. deleted by hand meanwhile: the check finds it gone
  EXPECT_TRUE(rig.rules.unblock("Quorvane - Block 2001:db8::1").ok);
  EXPECT_TRUE(rig.inFile().empty());
}

TEST(BlockKeeper, HandsTheFirewallTheProcessesOfTheBlockedFilesExactly) {
  Rig rig;
  ASSERT_TRUE(rig.rules.blockApp("Tool", "/opt/tool/tool").ok);
  ASSERT_TRUE(rig.rules.blockServer("203.0.113.9", "").ok);
  std::vector<monitor::Proc> procs(5);
  const char* paths[] = {"/opt/tool/tool", "/opt/tool/Tool", "/opt/tool/tool2", "",
                         "/opt/tool/tool"};
  for (uint32_t i = 0; i < 5; ++i) procs[i].PID = 100 + i;
  // Processes and their paths come from callbacks; the path lookup indexes paths by PID minus 100.
  network::BlockKeeper keeper{
      rig.rules, rig.firewall, [&] { return procs; },
      [&](const monitor::Proc& p) { return std::string(paths[p.PID - 100]); }};
  keeper.start();
  // One restore call hands the firewall both saved rules, the app rule and the server rule.
  ASSERT_EQ(rig.firewall.restored.size(), 1u);
  EXPECT_EQ(rig.firewall.restored[0].size(), 2u);
  keeper.step();
  ASSERT_EQ(rig.firewall.held.size(), 1u);
  std::vector<uint32_t> pids;
  for (const auto& p : rig.firewall.held[0]) pids.push_back(p.pid);
  // Only exact path matches are held; the differently cased path, the longer name and the empty
  // path are not.
  EXPECT_EQ(pids, (std::vector<uint32_t>{100, 104}));
  // Without application rules there is nothing to hold.
  ASSERT_TRUE(rig.rules.unblock("Quorvane - Block Tool").ok);
  keeper.step();
  // With no app rule left, step makes no new hold call.
  EXPECT_EQ(rig.firewall.held.size(), 1u);
}

}  // namespace
