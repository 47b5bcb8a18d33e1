#include "os/linux/sock_diag.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <cstddef>
#include <string_view>

#include "os/linux/parse/inet_diag.h"

namespace os::lnx {

bool SockDiag::dump(int family, int protocol, std::vector<ProcNetRow>& rows) {
  if (!fd_.valid()) {
    fd_.reset(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (!fd_.valid()) return false;
    // The kernel answers at once; a reply that never comes must not hold the caller.
    timeval limit{2, 0};
    ::setsockopt(fd_.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  }
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } ask{};
  ask.header.nlmsg_len = sizeof ask;
  ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  ask.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  ask.header.nlmsg_seq = ++sequence_;
  ask.request.sdiag_family = uint8_t(family);
  ask.request.sdiag_protocol = uint8_t(protocol);
  ask.request.idiag_states = ~0u;  // every state
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(fd_.get(), &ask, sizeof ask, 0, reinterpret_cast<sockaddr*>(&kernel),
               sizeof kernel) != ssize_t(sizeof ask)) {
    fd_.reset();
    return false;
  }
  const size_t before = rows.size();
  // The kernel fills up to a page or so per reply; a larger buffer takes more per call.
  alignas(nlmsghdr) static thread_local char buffer[64 * 1024];
  while (true) {
    ssize_t n = ::recv(fd_.get(), buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    switch (readInetDiag(std::string_view(buffer, size_t(n)), sequence_, rows)) {
      case DiagRead::more: continue;
      case DiagRead::done: return true;
      case DiagRead::failed: break;
    }
    break;
  }
  // A dump left half-read would answer the next request: start afresh next time.
  fd_.reset();
  rows.erase(rows.begin() + std::ptrdiff_t(before), rows.end());
  return false;
}

}  // namespace os::lnx
