#pragma once
// The buffers of GetExtendedTcpTable (class 5, all rows with owners) and
// GetExtendedUdpTable (class 1, with owners): a 32-bit row count, then fixed-size rows.
// Rows are read while they lie wholly inside the buffer, whatever the count says.
#include <vector>

#include "os/connections.h"
#include "os/windows/parse/le_bytes.h"

namespace os::win {

// MIB_TCPROW_OWNER_PID, 24 bytes: state, local address, local port, remote address,
// remote port, owner.
std::vector<NetConn> decodeTcp4Table(ByteSpan buffer);
// MIB_TCP6ROW_OWNER_PID, 56 bytes: local address (16), scope, port, remote address (16),
// scope, port, state, owner.
std::vector<NetConn> decodeTcp6Table(ByteSpan buffer);
// MIB_UDPROW_OWNER_PID, 12 bytes: local address, local port, owner.
std::vector<NetConn> decodeUdp4Table(ByteSpan buffer);
// MIB_UDP6ROW_OWNER_PID, 28 bytes: local address (16), scope, local port, owner.
std::vector<NetConn> decodeUdp6Table(ByteSpan buffer);

}  // namespace os::win
