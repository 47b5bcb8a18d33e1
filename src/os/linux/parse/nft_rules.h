#pragma once
// The nft argument lists of the program's block rules: table "inet quorvane", chain "out"
// on the output hook, sets "block4" and "block6" of server addresses and "apps" of the
// program's own cgroups, each matched packet rejected as administratively prohibited.
// nft joins its arguments into one command text; ";" separates commands, all of which
// run as one transaction. No rule name ever appears in nft's text.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace os::lnx {

// The set elements of some rules: canonical addresses, and cgroup paths relative to the
// cgroup v2 root ("quorvane.block/app-…").
struct NftElements {
  std::vector<std::string> v4, v6, groups;
  bool empty() const { return v4.empty() && v6.empty() && groups.empty(); }
};

// Sorts a canonical address into v4 or v6; false for text that is no address.
bool addAddress(NftElements& e, std::string_view address);

// The group of one program under base (e.g. "quorvane.block"): base + "/app-" and 16 hex
// digits of a hash of the exact path.
std::string blockGroupPath(std::string_view base, std::string_view programPath);
// The number of path components: the cgroup level at which the groups are matched.
int groupLevel(std::string_view groupPath);

// Makes sure the table, its sets, its chain and exactly its three rules exist (whether or
// not they did), then adds the elements.
std::vector<std::string> nftAddArgs(const NftElements& add, int level);
// As nftAddArgs, after emptying the sets first: the whole list's rules, put back.
std::vector<std::string> nftRebuildArgs(const NftElements& all, int level);
// Adds and deletes each element in one transaction: succeeds whether or not the element
// is still there. The table is made sure of first, so a lost table is no failure either.
std::vector<std::string> nftRemoveArgs(const NftElements& remove, int level);

// The cgroup v2 path of a process ("/user.slice/…") from /proc/PID/cgroup: the "0::" line.
std::optional<std::string> unifiedCgroupOf(std::string_view procCgroupText);

}  // namespace os::lnx
