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

template <class Decode>
std::vector<NetConn> decodeRows(ByteSpan b, uint64_t rowBytes, Decode decode) {
  std::vector<NetConn> out;
  if (!fits(b, 0, 4)) return out;
  uint32_t count = u32At(b, 0);
  for (uint64_t i = 0; i < count && fits(b, 4 + i * rowBytes, rowBytes); ++i)
    out.push_back(decode(4 + i * rowBytes));
  return out;
}

}  // namespace

std::vector<NetConn> decodeTcp4Table(ByteSpan b) {
  return decodeRows(b, 24, [&](uint64_t r) {
    NetConn c;
    c.Proto = "TCP";
    c.State = tcpStateName(int(u32At(b, r)));
    c.LocalIP = addressAt(b, r + 4, false);
    c.LocalPort = portAt(b, r + 8);
    c.RemoteIP = addressAt(b, r + 12, false);
    c.RemotePort = portAt(b, r + 16);
    c.PID = u32At(b, r + 20);
    return c;
  });
}

std::vector<NetConn> decodeTcp6Table(ByteSpan b) {
  return decodeRows(b, 56, [&](uint64_t r) {
    NetConn c;
    c.Proto = "TCP";
    c.LocalIP = addressAt(b, r, true);
    c.LocalPort = portAt(b, r + 20);
    c.RemoteIP = addressAt(b, r + 24, true);
    c.RemotePort = portAt(b, r + 44);
    c.State = tcpStateName(int(u32At(b, r + 48)));
    c.PID = u32At(b, r + 52);
    return c;
  });
}

std::vector<NetConn> decodeUdp4Table(ByteSpan b) {
  return decodeRows(b, 12, [&](uint64_t r) {
    NetConn c;
    c.Proto = "UDP";
    c.State = "Listening";
    c.LocalIP = addressAt(b, r, false);
    c.LocalPort = portAt(b, r + 4);
    c.PID = u32At(b, r + 8);
    return c;
  });
}

std::vector<NetConn> decodeUdp6Table(ByteSpan b) {
  return decodeRows(b, 28, [&](uint64_t r) {
    NetConn c;
    c.Proto = "UDP";
    c.State = "Listening";
    c.LocalIP = addressAt(b, r, true);
    c.LocalPort = portAt(b, r + 20);
    c.PID = u32At(b, r + 24);
    return c;
  });
}

}  // namespace os::win
