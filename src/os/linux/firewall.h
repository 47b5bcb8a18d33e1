#pragma once
// Linux: block rules in nftables (table "inet quorvane"), changed through runElevated with
// one nft argument list each. An application rule keeps the processes of its exact
// executable in a cgroup v2 group of the program's own under
// <cgroup root>/quorvane.block/, matched by "socket cgroupv2" at that group's level, so a
// rule outlives the processes and holds copies started later (moved in by hold).
#include <memory>
#include <optional>
#include <string>

#include "os/firewall.h"
#include "os/programs.h"

namespace os::lnx {

struct FirewallOptions {
  // Where cgroup v2 is mounted; nft looks groups up there too.
  std::string cgroupRoot = "/sys/fs/cgroup";
  std::string groupBase = "quorvane.block";
  std::string procRoot = "/proc";
  // nft's full path; none: looked up on PATH, then in /usr/sbin and /sbin.
  std::optional<std::string> nft;
  // Whether this process may make groups under the cgroup root; none: ask geteuid().
  std::optional<bool> asRoot;
  // Whether cgroupRoot holds cgroup v2; none: ask its file system.
  std::optional<bool> cgroup2;
};

std::unique_ptr<Firewall> makeFirewall(Programs& programs, FirewallOptions options = {});

// nft's full path as makeFirewall finds it; empty when there is none.
std::string findNft();

}  // namespace os::lnx
