#pragma once
// Replies of a NETLINK_SOCK_DIAG dump of inet sockets (what `ss` reads). A reply is a run
// of netlink messages, each a 16-byte header (length, type, flags, sequence, port id; in
// the host's byte order) and a payload, padded to 4 bytes. A SOCK_DIAG_BY_FAMILY message
// holds one inet_diag_msg of 72 bytes: family, state, timer, retransmits, then the socket
// id (source and destination port in network order, source and destination address, 16
// bytes each with IPv4 in the first four, interface, cookie), expiry, receive and send
// queue, uid and inode (host order). NLMSG_DONE ends the dump, NLMSG_ERROR refuses it.
#include <cstdint>
#include <string_view>
#include <vector>

#include "os/linux/parse/proc_net.h"

namespace os::lnx {

enum class DiagRead {
  more,    // rows taken; the dump goes on in the next reply
  done,    // the dump is complete
  failed,  // refused, interrupted or malformed: the rows read so far are not the table
};

inline constexpr uint16_t kNetlinkError = 2;
inline constexpr uint16_t kNetlinkDone = 3;
inline constexpr uint16_t kSockDiagByFamily = 20;
inline constexpr uint16_t kDumpInterrupted = 0x10;  // NLM_F_DUMP_INTR
inline constexpr size_t kNetlinkHeaderBytes = 16;
inline constexpr size_t kInetDiagMsgBytes = 72;

// Adds the sockets of one reply to rows (addresses canonical, the kernel's TCP state
// number, the inode); messages of another sequence number are passed over. error gets the
// refusal's errno when there is one.
DiagRead readInetDiag(std::string_view reply, uint32_t sequence, std::vector<ProcNetRow>& rows,
                      int* error = nullptr);

}  // namespace os::lnx
