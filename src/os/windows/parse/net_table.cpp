#include "os/windows/parse/net_table.h"

#include "os/ip_address.h"

namespace os::win {

namespace {

std::string addressAt(ByteSpan b, uint64_t off, bool v6) {
  IPAddress a;
  a.v6 = v6;
  for (int i = 0; i < (v6 ? 16 : 4); ++i) a.bytes[i] = b[off + i];
  return formatIP(a);
}

// A port is the low 16 bits of its 32-bit field, in network byte order.
int portAt(ByteSpan b, uint64_t off) { return int(b[off]) << 8 | int(b[off + 1]); }

// Where each field lies in one row of a table; -1 for a field the table has no room for.
struct RowLayout {
  uint64_t bytes;
  bool v6;
  bool tcp;
  int state, localIP, localPort, remoteIP, remotePort, pid;
};

// MIB_TCPROW_OWNER_PID, MIB_TCP6ROW_OWNER_PID, MIB_UDPROW_OWNER_PID, MIB_UDP6ROW_OWNER_PID.
constexpr RowLayout kTcp4{24, false, true, 0, 4, 8, 12, 16, 20};
constexpr RowLayout kTcp6{56, true, true, 48, 0, 20, 24, 44, 52};
constexpr RowLayout kUdp4{12, false, false, -1, 0, 4, -1, -1, 8};
constexpr RowLayout kUdp6{28, true, false, -1, 0, 20, -1, -1, 24};

// A table is a 32-bit row count and the rows; rows past the buffer's end are not read.
std::vector<NetConn> decodeRows(ByteSpan b, const RowLayout& l) {
  std::vector<NetConn> out;
  if (!fits(b, 0, 4)) return out;
  uint32_t count = u32At(b, 0);
  for (uint64_t i = 0; i < count && fits(b, 4 + i * l.bytes, l.bytes); ++i) {
    const uint64_t r = 4 + i * l.bytes;
    NetConn c;
    c.Proto = l.tcp ? "TCP" : "UDP";
    c.State = l.tcp ? tcpStateName(int(u32At(b, r + l.state))) : "Listening";
    c.LocalIP = addressAt(b, r + l.localIP, l.v6);
    c.LocalPort = portAt(b, r + l.localPort);
    if (l.tcp) {
      c.RemoteIP = addressAt(b, r + l.remoteIP, l.v6);
      c.RemotePort = portAt(b, r + l.remotePort);
    }
    c.PID = u32At(b, r + l.pid);
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace

std::vector<NetConn> decodeTcp4Table(ByteSpan b) { return decodeRows(b, kTcp4); }
std::vector<NetConn> decodeTcp6Table(ByteSpan b) { return decodeRows(b, kTcp6); }
std::vector<NetConn> decodeUdp4Table(ByteSpan b) { return decodeRows(b, kUdp4); }
std::vector<NetConn> decodeUdp6Table(ByteSpan b) { return decodeRows(b, kUdp6); }

}  // namespace os::win
