#pragma once
// The kernel's socket tables through NETLINK_SOCK_DIAG, as `ss` reads them: one dump per
// table, no text to format or parse. Not thread-safe: one caller at a time.
#include <cstdint>
#include <vector>

#include "os/linux/fd.h"
#include "os/linux/parse/proc_net.h"

namespace os::lnx {

class SockDiag {
 public:
  // The sockets of one family (AF_INET, AF_INET6) and protocol (IPPROTO_TCP, IPPROTO_UDP)
  // in this network namespace, in every state. False, with rows as they were, when netlink
  // is refused or the dump fails; the caller then reads /proc/net instead.
  bool dump(int family, int protocol, std::vector<ProcNetRow>& rows);

 private:
  UniqueFd fd_;
  uint32_t sequence_ = 0;
};

}  // namespace os::lnx
