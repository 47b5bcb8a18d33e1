// The Linux firewall's changes through the elevator: a refusal (pkexec's 126) makes and
// leaves nothing, an accepted change runs nft once with its whole argument list, and a
// removal leaves alone what a rule that stays still needs. The real nft and cgroups are
// tried in tests/integration/test_network_block.py.
#include "os/linux/firewall.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/linux/parse/nft_rules.h"
#include "os/linux/programs.h"
#include "unit/os/linux/linux_test_support.h"
#include "util/strings.h"

namespace {

using os::FirewallRule;

class LinuxFirewallTest : public ::testing::Test {
 protected:
  linuxtest::TempFolder tmp;
  std::string nftLog = tmp / "nft.log";
  std::string nft = linuxtest::writeScript(
      tmp / "nft", "printf '%s ' \"$@\" >> '" + nftLog + "'\necho >> '" + nftLog + "'\nexit 0");

  std::unique_ptr<os::lnx::LinuxPrograms> programs;
  std::unique_ptr<os::Firewall> firewall;

  void withElevator(const std::string& behaviour) {
    os::lnx::ProgramsOptions p;
    p.asRoot = false;
    p.elevator = linuxtest::writeScript(tmp / "fake-pkexec", behaviour);
    programs = std::make_unique<os::lnx::LinuxPrograms>(p);
    os::lnx::FirewallOptions o;
    o.cgroupRoot = tmp.path();
    o.procRoot = tmp / "no-proc";
    o.nft = nft;
    o.asRoot = true;
    o.cgroup2 = true;
    firewall = os::lnx::makeFirewall(*programs, o);
  }
  std::vector<std::string> nftRuns() {
    std::vector<std::string> runs;
    if (!linuxtest::exists(nftLog)) return runs;
    for (const auto& line : util::split(linuxtest::readText(nftLog), '\n'))
      if (!line.empty()) runs.push_back(util::trim(line));
    return runs;
  }
  std::string groupDir(const std::string& program) {
    return tmp / os::lnx::blockGroupPath("quorvane.block", program);
  }
};

const FirewallRule kServer{"Quorvane - Block 2001:db8::1", "", "2001:db8::1"};
const FirewallRule kApp{"Quorvane - Block Tool", "/opt/tool/tool", ""};

TEST_F(LinuxFirewallTest, ARefusedPromptChangesNothing) {
  withElevator("exit 126");
  ASSERT_TRUE(firewall->canBlock());
  EXPECT_FALSE(firewall->add(kServer));
  EXPECT_FALSE(firewall->add(kApp));
  EXPECT_FALSE(linuxtest::exists(groupDir(kApp.program)));  // the group made for it is gone again
  EXPECT_FALSE(firewall->remove(kServer.name, {kServer}, {}));
  EXPECT_TRUE(nftRuns().empty());
}

TEST_F(LinuxFirewallTest, EachChangeIsOneRunOfNftWithItsWholeList) {
  withElevator("exec \"$@\"");
  ASSERT_TRUE(firewall->add(kServer));
  ASSERT_TRUE(firewall->add(kApp));
  EXPECT_TRUE(linuxtest::exists(groupDir(kApp.program)));
  const std::string group = os::lnx::blockGroupPath("quorvane.block", kApp.program);
  os::lnx::NftElements server, app;
  os::lnx::addAddress(server, kServer.address);
  app.groups.push_back(group);
  auto text = [](const std::vector<std::string>& args) {
    std::string s;
    for (const auto& a : args) s += (s.empty() ? "" : " ") + a;
    return s;
  };
  EXPECT_EQ(nftRuns(), (std::vector<std::string>{text(os::lnx::nftAddArgs(server, 2)),
                                                 text(os::lnx::nftAddArgs(app, 2))}));

  // Another rule of the same file keeps its group: nothing to run.
  const FirewallRule again{"Quorvane - Block Tool again", kApp.program, ""};
  EXPECT_TRUE(firewall->remove(kApp.name, {kApp}, {again, kServer}));
  EXPECT_EQ(nftRuns().size(), 2u);
  EXPECT_TRUE(linuxtest::exists(groupDir(kApp.program)));

  // The last rule of the file: its element goes (add + delete) and so does its group.
  EXPECT_TRUE(firewall->remove(again.name, {again}, {kServer}));
  ASSERT_EQ(nftRuns().size(), 3u);
  EXPECT_EQ(nftRuns()[2], text(os::lnx::nftRemoveArgs(app, 2)));
  EXPECT_FALSE(linuxtest::exists(groupDir(kApp.program)));

  // A group that is gone matches nothing: its removal needs no change.
  EXPECT_TRUE(firewall->remove(kApp.name, {kApp}, {}));
  EXPECT_EQ(nftRuns().size(), 3u);
}

TEST_F(LinuxFirewallTest, WithoutCgroupV2OrNftNothingCanBeBlocked) {
  os::lnx::LinuxPrograms p;
  os::lnx::FirewallOptions o;
  o.cgroupRoot = tmp.path();  // a plain folder
  o.nft = nft;
  o.asRoot = true;
  EXPECT_FALSE(os::lnx::makeFirewall(p, o)->canBlock());
  o.cgroup2 = true;
  o.nft = "";
  auto none = os::lnx::makeFirewall(p, o);
  EXPECT_FALSE(none->canBlock());
  EXPECT_FALSE(none->add(kServer));
}

}  // namespace
