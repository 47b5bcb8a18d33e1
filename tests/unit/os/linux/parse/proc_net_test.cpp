// /proc/net/{tcp,udp}[6] lines: addresses in the kernel's word order, hex ports, states
// mapped onto the connection table's numbers.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "os/connections.h"
#include "os/linux/parse/proc_net.h"

namespace {

using os::lnx::ProcNetRow;

// Feeds the whole text to nextProcNetRow until it returns false, so that call must move text past
// each line it looks at, including the header and broken lines; r is reused and each accepted row
// is copied into the vector.
std::vector<ProcNetRow> rowsOf(std::string_view text) {
  std::vector<ProcNetRow> rows;
  ProcNetRow r;
  while (os::lnx::nextProcNetRow(text, r)) rows.push_back(r);
  return rows;
}

// The header, the "garbage" line and the last line are dropped. The last line's remote port 1FFFF
// has five hex digits, more than a 16-bit port holds. Row 2 ends with fewer trailing fields than
// rows 0 and 1 and is still read.
TEST(ProcNet, ReadsIPv4RowsAndSkipsHeaderAndBrokenLines) {
  const char* text =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
      "   0: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 51234 1 0000000000000000 100 0 0 10 0\n"
      "   1: 0500000A:C350 097100CB:01BB 01 00000000:00000000 02:000A7C4B 00000000  1000        0 51240 2 0000000000000000 20 4 30 10 -1\n"
      "   2: 0500000A:C351 097100CB:01BB 06 00000000:00000000 03:00001000 00000000     0        0 0 3 0000000000000000\n"
      "   3: garbage\n"
      "   4: 0500000A:C351 097100CB:1FFFF 01 00000000:00000000 00:00000000 00000000 0 0 7\n";
  auto rows = rowsOf(text);
  ASSERT_EQ(rows.size(), 3u);
  // An IPv4 address is one 32-bit word in the kernel's byte order, so 0100007F reads back to front
  // as 7F.00.00.01, which is 127.0.0.1. Ports are plain hex: 1F90 = 8080, C350 = 50000, 01BB =
  // 443.
  EXPECT_EQ(rows[0].localIP, "127.0.0.1");
  EXPECT_EQ(rows[0].localPort, 8080);
  EXPECT_EQ(rows[0].remoteIP, "0.0.0.0");
  // The state column 0A is hex for 10.
  EXPECT_EQ(rows[0].state, 10);
  EXPECT_EQ(rows[0].inode, 51234u);
  EXPECT_EQ(rows[1].localIP, "10.0.0.5");
  EXPECT_EQ(rows[1].localPort, 50000);
  EXPECT_EQ(rows[1].remoteIP, "203.0.113.9");
  EXPECT_EQ(rows[1].remotePort, 443);
  EXPECT_EQ(rows[1].state, 1);
  // Row 2's state is 06, and its inode column holds 0.
  EXPECT_EQ(rows[2].inode, 0u);  // time-wait: no process holds it
}

// An IPv6 address is four such words, each reversed, so B80D0120 gives 2001:0db8. A ::ffff: mapped
// address (row 2) is printed in its IPv4 form, and the port A000 is 40960.
TEST(ProcNet, ReadsIPv6RowsWithMappedAddressesAsIPv4) {
  const char* text =
      "  sl  local_address                         remote_address                        st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
      "   0: 00000000000000000000000001000000:0016 00000000000000000000000000000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 1111 1\n"
      "   1: B80D0120000000000000000001000000:A000 B80D0120000000000000000009000000:01BB 01 00000000:00000000 00:00000000 00000000  1000        0 2222 1\n"
      "   2: 0000000000000000FFFF00000100007F:A001 0000000000000000FFFF0000097100CB:0050 08 00000000:00000000 00:00000000 00000000  1000        0 3333 1\n";
  auto rows = rowsOf(text);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].localIP, "::1");
  EXPECT_EQ(rows[0].remoteIP, "::");
  EXPECT_EQ(rows[1].localIP, "2001:db8::1");
  EXPECT_EQ(rows[1].remoteIP, "2001:db8::9");
  EXPECT_EQ(rows[1].localPort, 0xA000);
  EXPECT_EQ(rows[2].localIP, "127.0.0.1");
  EXPECT_EQ(rows[2].remoteIP, "203.0.113.9");
  EXPECT_EQ(rows[2].remotePort, 80);
}

TEST(ProcNet, KernelStatesMapOntoTheTableNames) {
  struct {
    int linux;
    const char* name;
  } cases[] = {
      {1, "Connected"}, {2, "Connecting"}, {3, "Connecting"}, {4, "Closing"},
      {5, "Closing"},   {6, "Closed"},     {7, "Closed"},     {8, "Closing"},
      {9, "Closing"},   {10, "Listening"}, {11, "Closing"},   {12, "Connecting"},
      {0, ""},          {13, ""},
  };
  // windowsTcpState turns the kernel number into the table's number and tcpStateName names it; 0
  // and 13 fall outside the listed states and come back with an empty name.
  for (const auto& c : cases)
    EXPECT_EQ(os::tcpStateName(os::lnx::windowsTcpState(c.linux)), c.name) << c.linux;
}

TEST(ProcNet, SocketLinksGiveTheirInode) {
  // Only "socket:[" digits "]" yields a number; an empty or non-numeric bracket and any other kind
  // of link give 0.
  EXPECT_EQ(os::lnx::socketInode("socket:[51234]"), 51234u);
  EXPECT_EQ(os::lnx::socketInode("socket:[]"), 0u);
  EXPECT_EQ(os::lnx::socketInode("socket:[12a]"), 0u);
  EXPECT_EQ(os::lnx::socketInode("pipe:[51234]"), 0u);
  EXPECT_EQ(os::lnx::socketInode("/dev/null"), 0u);
}

}  // namespace
