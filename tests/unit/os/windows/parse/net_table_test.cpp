// The owner tables of iphlpapi, decoded from synthesized buffers: the four row sizes,
// addresses, ports in network order, every state, and a count beyond the buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "os/windows/parse/net_table.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Appends v as four bytes, least significant first, which is how the decoders expect every count,
// state, scope and PID field; only the port fields are written the other way round.
void u32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
// Copies the bytes in the given order; addresses go in exactly as the decoders should print them.
void raw(Bytes& b, std::initializer_list<uint8_t> bytes) {
  for (uint8_t x : bytes) b.push_back(x);
}
// A port field: the port's two bytes in network order, then two bytes of padding.
void port(Bytes& b, int p) { raw(b, {uint8_t(p >> 8), uint8_t(p & 0xff), 0xAA, 0xBB}); }

// The 16 bytes that the tests expect to be printed in compressed form as 2001:db8::1.
const std::initializer_list<uint8_t> kV6Local = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0,
                                                 0,    0,    0,    0,    0, 0, 0, 1};
// An IPv4-mapped IPv6 address: ten zero bytes, two 0xff bytes, then the four IPv4 bytes. The TCP6
// test expects it to come back as the dotted IPv4 text.
const std::initializer_list<uint8_t> kMapped = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff,
                                                203, 0, 113, 9};

// Each TCP4 row takes 24 bytes: the state, local address, local port, remote address, remote port
// and PID, at 4 bytes each. The loop writes one row for every raw state from 0 to 12.
TEST(NetTable, Tcp4RowsWithEveryState) {
  Bytes b;
  u32(b, 13);
  for (uint32_t state = 0; state <= 12; ++state) {
    u32(b, state);
    raw(b, {10, 0, 0, 5});
    port(b, 50000 + int(state));
    raw(b, {203, 0, 113, 9});
    port(b, 443);
    u32(b, 1000 + state);
  }
  auto rows = os::win::decodeTcp4Table(b);
  ASSERT_EQ(rows.size(), 13u);
  // The expected text for each raw state, by index. State 0 gives empty text, and neighbouring
  // values are expected to fold into "Connecting", "Closing" or "Closed".
  const char* names[] = {"", "Closed", "Listening", "Connecting", "Connecting", "Connected",
                         "Closing", "Closing", "Closing", "Closing", "Closing", "Closed", "Closed"};
  for (uint32_t i = 0; i <= 12; ++i) {
    EXPECT_EQ(rows[i].State, names[i]) << i;
    EXPECT_EQ(rows[i].PID, 1000 + i);
    EXPECT_EQ(rows[i].LocalPort, 50000 + int(i));
  }
  EXPECT_EQ(rows[5].Proto, "TCP");
  EXPECT_EQ(rows[5].LocalIP, "10.0.0.5");
  EXPECT_EQ(rows[5].RemoteIP, "203.0.113.9");
  EXPECT_EQ(rows[5].RemotePort, 443);
}

TEST(NetTable, Tcp6RowsTurnMappedAddressesIntoIPv4) {
  Bytes b;
  u32(b, 1);
  raw(b, kV6Local);
  u32(b, 7);  // scope
  port(b, 8080);
  raw(b, kMapped);
  u32(b, 0);
  port(b, 80);
  u32(b, 5);
  u32(b, 4242);
  // One 56-byte TCP6 row: for each end, a 16-byte address, a 4-byte scope and a 4-byte port (24 +
  // 24), then 4 for the state and 4 for the PID.
  ASSERT_EQ(b.size(), 4u + 56u);
  auto rows = os::win::decodeTcp6Table(b);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].LocalIP, "2001:db8::1");
  EXPECT_EQ(rows[0].LocalPort, 8080);
  EXPECT_EQ(rows[0].RemoteIP, "203.0.113.9");
  EXPECT_EQ(rows[0].RemotePort, 80);
  EXPECT_EQ(rows[0].State, "Connected");
  EXPECT_EQ(rows[0].PID, 4242u);
}

// A UDP row has no remote end. The decoders are expected to leave the remote address empty, set
// the remote port to 0 and report "Listening".
TEST(NetTable, UdpRowsAreListeningRowsWithoutRemote) {
  Bytes v4;
  u32(v4, 1);
  raw(v4, {0, 0, 0, 0});
  port(v4, 5353);
  u32(v4, 77);
  auto rows4 = os::win::decodeUdp4Table(v4);
  ASSERT_EQ(rows4.size(), 1u);
  EXPECT_EQ(rows4[0], (os::NetConn{77, "UDP", "0.0.0.0", 5353, "", 0, "Listening"}));

  Bytes v6;
  u32(v6, 1);
  raw(v6, kV6Local);
  u32(v6, 0);
  port(v6, 53);
  u32(v6, 78);
  // The UDP6 row is 28 bytes: a 16-byte address, a 4-byte scope, a 4-byte port and a 4-byte PID.
  ASSERT_EQ(v6.size(), 4u + 28u);
  auto rows6 = os::win::decodeUdp6Table(v6);
  ASSERT_EQ(rows6.size(), 1u);
  EXPECT_EQ(rows6[0], (os::NetConn{78, "UDP", "2001:db8::1", 53, "", 0, "Listening"}));
}

// The buffer holds the count, two 12-byte UDP4 rows and 3 stray bytes, 31 bytes in all. The UDP4
// decoder reads 2 rows despite a count of a million. The 27 bytes after the count are less than
// one 56-byte TCP6 row, and a 2-byte buffer is too short even for the count.
TEST(NetTable, ACountBeyondTheBufferReadsOnlyWholeRows) {
  Bytes b;
  u32(b, 1000000);
  for (int i = 0; i < 2; ++i) {
    raw(b, {127, 0, 0, 1});
    port(b, 1 + i);
    u32(b, 9);
  }
  raw(b, {127, 0, 0});  // a torn third row
  EXPECT_EQ(os::win::decodeUdp4Table(b).size(), 2u);
  EXPECT_TRUE(os::win::decodeTcp6Table(b).empty());
  EXPECT_TRUE(os::win::decodeTcp4Table(Bytes{1, 0}).empty());
  EXPECT_TRUE(os::win::decodeTcp4Table(Bytes{}).empty());
}

}  // namespace
