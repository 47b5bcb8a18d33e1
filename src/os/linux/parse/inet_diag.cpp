/*
 * Walks one netlink reply message by message. Each header is checked against the bytes left,
 * messages of another sequence are skipped, and end and error messages finish the read. Each
 * inet_diag_msg for an IPv4 or IPv6 socket becomes a ProcNetRow appended to rows; a reply that
 * runs out without an end message returns more.
 */
#include "os/linux/parse/inet_diag.h"

#include <cstring>

#include "os/ip_address.h"

namespace os::lnx {

namespace {

constexpr uint8_t kFamily4 = 2;   // AF_INET
constexpr uint8_t kFamily6 = 10;  // AF_INET6

// memcpy reads the value at any alignment, in the host's byte order.
template <class T>
T hostOrder(const char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Ports are big-endian: bytes 0x1F 0x90 give 8080.
int networkPort(const char* p) { return (int(uint8_t(p[0])) << 8) | int(uint8_t(p[1])); }

std::string address(const char* p, bool v6) {
  IPAddress a;
  a.v6 = v6;
  // IPv4 takes the first four of the 16 address bytes.
  std::memcpy(a.bytes.data(), p, v6 ? 16 : 4);
  return formatIP(a);
}

}  // namespace

DiagRead readInetDiag(std::string_view reply, uint32_t sequence, std::vector<ProcNetRow>& rows,
                      int* error) {
  while (!reply.empty()) {
    if (reply.size() < kNetlinkHeaderBytes) return DiagRead::failed;
    const char* h = reply.data();
    const uint32_t length = hostOrder<uint32_t>(h);
    const uint16_t type = hostOrder<uint16_t>(h + 4);
    const uint16_t flags = hostOrder<uint16_t>(h + 6);
    const uint32_t seq = hostOrder<uint32_t>(h + 8);
    if (length < kNetlinkHeaderBytes || length > reply.size()) return DiagRead::failed;
    const char* payload = h + kNetlinkHeaderBytes;
    const size_t payloadBytes = length - kNetlinkHeaderBytes;
    // Rounds up to a multiple of 4, so 90 becomes 92; the last message's padding may be missing,
    // so the cut is clamped to what is left.
    const size_t padded = (size_t(length) + 3) & ~size_t(3);
    reply.remove_prefix(padded < reply.size() ? padded : reply.size());
    if (seq != sequence) continue;
    if (flags & kDumpInterrupted) return DiagRead::failed;
    if (type == kNetlinkDone) {
      // A dump that failed part-way says so in its end message.
      if (payloadBytes >= 4 && hostOrder<int32_t>(payload) < 0) {
        // The end message holds a negative errno, which is flipped to a positive value for error.
        if (error) *error = -hostOrder<int32_t>(payload);
        return DiagRead::failed;
      }
      return DiagRead::done;
    }
    if (type == kNetlinkError) {
      if (error) *error = payloadBytes >= 4 ? -hostOrder<int32_t>(payload) : 0;
      return DiagRead::failed;
    }
    // Other message types with the same sequence number are passed over.
    if (type != kSockDiagByFamily) continue;
    if (payloadBytes < kInetDiagMsgBytes) return DiagRead::failed;
    const uint8_t family = uint8_t(payload[0]);
    // Sockets of other families are skipped, not treated as malformed.
    if (family != kFamily4 && family != kFamily6) continue;
    const bool v6 = family == kFamily6;
    ProcNetRow r;
    r.state = uint8_t(payload[1]);
    r.localPort = networkPort(payload + 4);
    r.remotePort = networkPort(payload + 6);
    r.localIP = address(payload + 8, v6);
    r.remoteIP = address(payload + 24, v6);
    r.inode = hostOrder<uint32_t>(payload + 68);
    rows.push_back(std::move(r));
  }
  return DiagRead::more;
}

}  // namespace os::lnx
