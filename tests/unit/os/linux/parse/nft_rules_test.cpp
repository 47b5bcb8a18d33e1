// The nft argument lists of block rules: the table made sure of in every change, exactly
// three rules in the chain, elements sorted by family, removals as add + delete, and the
// cgroup of a process read from /proc/PID/cgroup.
#include "os/linux/parse/nft_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using os::lnx::NftElements;

// Joins arguments with single spaces so an expected list can be written as one string.
std::string joined(const std::vector<std::string>& args) {
  std::string s;
  for (const auto& a : args) s += (s.empty() ? "" : " ") + a;
  return s;
}

// Every list starts by adding the table, its three sets and the chain, then flushes the chain and
// re-adds its three rules, so it holds exactly three however often a change runs; the cgroup level
// comes from the argument.
const std::string kEnsure =
    "add table inet quorvane ; "
    "add set inet quorvane block4 { type ipv4_addr ; } ; "
    "add set inet quorvane block6 { type ipv6_addr ; } ; "
    "add set inet quorvane apps { type cgroupsv2 ; } ; "
    "add chain inet quorvane out { type filter hook output priority 0 ; policy accept ; } ; "
    "flush chain inet quorvane out ; "
    "add rule inet quorvane out ip daddr @block4 reject with icmpx type admin-prohibited ; "
    "add rule inet quorvane out ip6 daddr @block6 reject with icmpx type admin-prohibited ; "
    "add rule inet quorvane out socket cgroupv2 level 2 @apps reject with icmpx type "
    "admin-prohibited";

// IPv4 and mapped addresses go to block4, pure IPv6 to block6, and text that is no address is
// refused. A removal adds before deleting, so the delete finds the element even if it was gone; a
// rebuild flushes all three sets first.
TEST(NftRules, ChangesMakeSureOfTheTableAndCarryTheirElements) {
  NftElements e;
  ASSERT_TRUE(os::lnx::addAddress(e, "198.51.100.7"));
  ASSERT_TRUE(os::lnx::addAddress(e, "::ffff:203.0.113.9"));  // the IPv4 it stands for
  ASSERT_TRUE(os::lnx::addAddress(e, "2001:db8::1"));
  EXPECT_FALSE(os::lnx::addAddress(e, "1.2.3.4 } ; flush ruleset"));
  e.groups.push_back("quorvane.block/app-0011223344556677");
  EXPECT_EQ(joined(os::lnx::nftAddArgs(e, 2)),
            kEnsure +
                " ; add element inet quorvane block4 { 198.51.100.7, 203.0.113.9 }"
                " ; add element inet quorvane block6 { 2001:db8::1 }"
                " ; add element inet quorvane apps { \"quorvane.block/app-0011223344556677\" }");
  NftElements one;
  os::lnx::addAddress(one, "2001:db8::1");
  EXPECT_EQ(joined(os::lnx::nftRemoveArgs(one, 2)),
            kEnsure +
                " ; add element inet quorvane block6 { 2001:db8::1 }"
                " ; delete element inet quorvane block6 { 2001:db8::1 }");
  EXPECT_EQ(
      joined(os::lnx::nftRebuildArgs(one, 2)),
      kEnsure +
          " ; flush set inet quorvane block4 ; flush set inet quorvane block6"
          " ; flush set inet quorvane apps ; add element inet quorvane block6 { 2001:db8::1 }");
  // Separators are arguments of their own: nft gets no text to split but its own.
  for (const auto& a : os::lnx::nftAddArgs(e, 5)) EXPECT_EQ(a.find(' '), std::string::npos) << a;
  // An empty element set still yields the full setup, with the level passed in.
  EXPECT_NE(joined(os::lnx::nftAddArgs({}, 5)).find("socket cgroupv2 level 5 @apps"),
            std::string::npos);
}

// The path depends only on the program path, so case or a trailing space changes it; it is app-
// plus 16 lower-case letters or digits after the prefix, and groupLevel counts its components.
TEST(NftRules, EachProgramHasAGroupOfItsOwn) {
  const std::string a = os::lnx::blockGroupPath("quorvane.block", "/opt/tool/tool");
  EXPECT_EQ(a, os::lnx::blockGroupPath("quorvane.block", "/opt/tool/tool"));
  EXPECT_NE(a, os::lnx::blockGroupPath("quorvane.block", "/opt/tool/Tool"));
  EXPECT_NE(a, os::lnx::blockGroupPath("quorvane.block", "/opt/tool/tool "));
  ASSERT_EQ(a.size(), std::string("quorvane.block/app-").size() + 16);
  EXPECT_EQ(a.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789.-/"), std::string::npos) << a;
  EXPECT_EQ(os::lnx::groupLevel(a), 2);
  EXPECT_EQ(os::lnx::groupLevel("user.slice/user-1000.slice/user@1000.service/q.slice"), 4);
}

// Only the 0:: line of cgroup v2 counts; text without one gives nothing.
TEST(NftRules, TheUnifiedCgroupOfAProcess) {
  EXPECT_EQ(
      os::lnx::unifiedCgroupOf("12:pids:/user.slice\n1:name=systemd:/x\n0::/user.slice/s.scope\n"),
      "/user.slice/s.scope");
  EXPECT_EQ(os::lnx::unifiedCgroupOf("0::/\n"), "/");
  EXPECT_EQ(os::lnx::unifiedCgroupOf("3:cpu:/a\n"), std::nullopt);  // cgroup v1 only
  EXPECT_EQ(os::lnx::unifiedCgroupOf(""), std::nullopt);
}

}  // namespace
