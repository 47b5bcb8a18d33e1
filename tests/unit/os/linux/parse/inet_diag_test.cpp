// sock_diag replies built byte by byte: rows of both families, an IPv4-mapped address as
// dotted IPv4, ports in network order, several messages with padding in one reply, the
// end of the dump, refusals, interrupted dumps and broken lengths.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "os/ip_address.h"
#include "os/linux/parse/inet_diag.h"

namespace {

using os::lnx::DiagRead;
using os::lnx::ProcNetRow;

// Sequence number every built message carries; readInetDiag is given the same value and passes
// over messages bearing another.
constexpr uint32_t kSeq = 77;

// Grows the buffer to fit, then copies raw bytes, so integers land in host order.
void put(std::string& b, size_t at, const void* p, size_t n) {
  if (b.size() < at + n) b.resize(at + n);
  std::memcpy(b.data() + at, p, n);
}

// Netlink's no-op message type and its multipart flag.
constexpr uint16_t kNoop = 1;
constexpr uint16_t kMulti = 0x2;
// Linux address family numbers for IPv4, IPv6 and local sockets.
constexpr int kFamily4 = 2, kFamily6 = 10, kFamilyUnix = 1;

// One netlink message: the header (host order), then payload, padded to 4 bytes.
std::string message(uint16_t type, const std::string& payload, uint32_t seq = kSeq,
                    uint16_t flags = kMulti) {
  std::string b;
  const uint32_t len = uint32_t(16 + payload.size()), port = 0;
  put(b, 0, &len, 4);
  put(b, 4, &type, 2);
  put(b, 6, &flags, 2);
  put(b, 8, &seq, 4);
  put(b, 12, &port, 4);
  b += payload;
  // Pads to a multiple of 4 without touching the length field: a 1-byte payload gives length 17
  // and 20 bytes in the buffer.
  b.resize((b.size() + 3) & ~size_t(3), '\0');
  return b;
}

// A socket as the kernel describes it (inet_diag_msg): ports in network order, addresses
// as their bytes, the rest in host order.
std::string socketMsg(int family, const char* local, int lport, const char* remote, int rport,
                      uint8_t state, uint32_t inode) {
  // 72 bytes as in inet_diag_msg: family at 0, state at 1, ports big-endian at 4 and 6, source at
  // 8 and destination at 24 with 16 bytes each, cookie at 44, uid at 64, inode at 68.
  std::string m(72, '\0');
  m[0] = char(family);
  m[1] = char(state);
  m[4] = char(lport >> 8), m[5] = char(lport & 0xFF);
  m[6] = char(rport >> 8), m[7] = char(rport & 0xFF);
  auto l = os::parseIP(local), r = os::parseIP(remote);
  // An IPv4 address fills only the first 4 of its 16 bytes; the rest stays zero.
  put(m, 8, l->bytes.data(), l->v6 ? 16 : 4);
  put(m, 24, r->bytes.data(), r->v6 ? 16 : 4);
  const uint32_t uid = 1000, cookie = 0xFFFFFFFF;
  put(m, 44, &cookie, 4);
  put(m, 64, &uid, 4);
  put(m, 68, &inode, 4);
  return message(os::lnx::kSockDiagByFamily, m);
}

std::string errorMsg(uint16_t type, int32_t code) {
  std::string p;
  put(p, 0, &code, sizeof code);
  // An error message echoes the request's 16-byte header after the code, so it needs 20 bytes; a
  // done message carries only the code.
  if (type == os::lnx::kNetlinkError) p.resize(4 + 16, '\0');
  return message(type, p);
}

// The first reply lacks a done message and so asks for more, while the second ends with one.
// Mapped IPv6 comes back as dotted IPv4 and 2001:DB8:0:0::9 in short lower-case form.
TEST(InetDiag, ReadsRowsOfBothFamiliesAcrossReplies) {
  std::string first = socketMsg(kFamily4, "10.0.0.5", 50000, "203.0.113.9", 443, 1, 51240) +
                      socketMsg(kFamily6, "::", 8080, "::", 0, 10, 51234);
  std::string second =
      socketMsg(kFamily6, "::ffff:10.0.0.5", 1, "::ffff:198.51.100.7", 65535, 6, 0) +
      socketMsg(kFamily6, "2001:db8::5", 443, "2001:DB8:0:0::9", 61000, 8, 7) +
      errorMsg(os::lnx::kNetlinkDone, 0);
  std::vector<ProcNetRow> rows;
  ASSERT_EQ(os::lnx::readInetDiag(first, kSeq, rows), DiagRead::more);
  ASSERT_EQ(os::lnx::readInetDiag(second, kSeq, rows), DiagRead::done);
  struct Want {
    const char* local;
    int lport;
    const char* remote;
    int rport;
    int state;
    uint64_t inode;
  };
  const std::vector<Want> want = {
      {"10.0.0.5", 50000, "203.0.113.9", 443, 1, 51240},
      {"::", 8080, "::", 0, 10, 51234},
      {"10.0.0.5", 1, "198.51.100.7", 65535, 6, 0},
      {"2001:db8::5", 443, "2001:db8::9", 61000, 8, 7},
  };
  ASSERT_EQ(rows.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].localIP, want[i].local);
    EXPECT_EQ(rows[i].localPort, want[i].lport);
    EXPECT_EQ(rows[i].remoteIP, want[i].remote);
    EXPECT_EQ(rows[i].remotePort, want[i].rport);
    EXPECT_EQ(rows[i].state, want[i].state);
    EXPECT_EQ(rows[i].inode, want[i].inode);
  }
}

TEST(InetDiag, RefusalsInterruptionsAndBrokenRepliesFail) {
  const std::string row = socketMsg(kFamily4, "10.0.0.5", 1, "10.0.0.6", 2, 1, 3);
  std::string interrupted =
      message(os::lnx::kSockDiagByFamily, row.substr(16), kSeq, kMulti | os::lnx::kDumpInterrupted);
  std::string shortLength = row;
  uint32_t tooLong = uint32_t(row.size() + 4);
  put(shortLength, 0, &tooLong, 4);
  std::string tinyLength = row;
  uint32_t tiny = 8;
  put(tinyLength, 0, &tiny, 4);
  struct Case {
    const char* what;
    std::string reply;
    DiagRead result;
    int error;
  };
  // A negative kernel code is reported positive through the error pointer, while broken framing
  // fails with no code; a done message under another sequence number is not this dump's end, so
  // reading goes on.
  const std::vector<Case> cases = {
      {"refused", row + errorMsg(os::lnx::kNetlinkError, -EPERM), DiagRead::failed, EPERM},
      {"no such protocol", errorMsg(os::lnx::kNetlinkError, -ENOENT), DiagRead::failed, ENOENT},
      {"failed at its end", row + errorMsg(os::lnx::kNetlinkDone, -EINTR), DiagRead::failed, EINTR},
      {"interrupted", interrupted, DiagRead::failed, 0},
      {"length past the reply", shortLength, DiagRead::failed, 0},
      {"length below a header", tinyLength, DiagRead::failed, 0},
      {"cut header", row.substr(0, 10), DiagRead::failed, 0},
      {"short socket", message(os::lnx::kSockDiagByFamily, std::string(40, '\0')), DiagRead::failed,
       0},
      {"another dump's end", errorMsg(os::lnx::kNetlinkDone, 0).replace(8, 4, "\1\0\0\0", 4),
       DiagRead::more, 0},
      {"empty", "", DiagRead::more, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ProcNetRow> rows;
    int error = 0;
    EXPECT_EQ(os::lnx::readInetDiag(c.reply, kSeq, rows, &error), c.result);
    EXPECT_EQ(error, c.error);
  }
}

// A no-op, a local-family socket and a row whose sequence is set to 5 are skipped without failing,
// leaving only the port-80 row.
TEST(InetDiag, OtherMessagesAndFamiliesArePassedOver) {
  std::string unixLike(72, '\0');
  unixLike[0] = char(kFamilyUnix);
  std::string reply =
      message(kNoop, "") + message(os::lnx::kSockDiagByFamily, unixLike) +
      socketMsg(kFamily4, "127.0.0.1", 80, "0.0.0.0", 0, 10, 9) +
      socketMsg(kFamily4, "127.0.0.1", 81, "0.0.0.0", 0, 10, 10).replace(8, 4, "\5\0\0\0", 4) +
      errorMsg(os::lnx::kNetlinkDone, 0);
  std::vector<ProcNetRow> rows;
  ASSERT_EQ(os::lnx::readInetDiag(reply, kSeq, rows), DiagRead::done);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].localPort, 80);
}

}  // namespace
