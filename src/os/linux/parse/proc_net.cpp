/*
 * Reads the rows of /proc/net/tcp-style tables and translates their numbers. nextProcNetRow takes
 * lines off the front of the view until parseLine accepts one, so repeated calls walk the table
 * and skip headers and malformed lines. parseLine turns the hex endpoints into formatted addresses
 * and ports. windowsTcpState maps a kernel TCP state to a second numbering, and socketInode reads
 * the inode from a socket link target.
 */
#include "os/linux/parse/proc_net.h"

#include "os/ip_address.h"
#include "os/linux/parse/text_scan.h"

namespace os::lnx {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool hexNumber(std::string_view s, uint64_t& out) {
  // At most 16 hex digits, so the value cannot overflow 64 bits.
  if (s.empty() || s.size() > 16) return false;
  uint64_t v = 0;
  for (char c : s) {
    int d = hexDigit(c);
    if (d < 0) return false;
    v = v << 4 | uint64_t(d);
  }
  out = v;
  return true;
}

// "0100007F:1F90" → 127.0.0.1 and 8080. Each 8-digit word holds four address bytes
// printed as a little-endian 32-bit number.
bool parseEndpoint(std::string_view s, std::string& ip, int& port) {
  size_t colon = s.find(':');
  if (colon == std::string_view::npos) return false;
  std::string_view addr = s.substr(0, colon);
  uint64_t p;
  if (!hexNumber(s.substr(colon + 1), p) || p > 65535) return false;
  if (addr.size() != 8 && addr.size() != 32) return false;
  IPAddress a;
  a.v6 = addr.size() == 32;
  for (size_t w = 0; w < addr.size() / 8; ++w) {
    uint64_t word;
    if (!hexNumber(addr.substr(w * 8, 8), word)) return false;
    // Low byte first: word 0x0100007F gives bytes 7F 00 00 01, that is 127.0.0.1. A 32-digit
    // address is four such words, 16 bytes.
    for (int b = 0; b < 4; ++b) a.bytes[w * 4 + b] = uint8_t(word >> (8 * b));
  }
  ip = formatIP(a);
  port = int(p);
  return true;
}

bool parseLine(std::string_view line, ProcNetRow& out) {
  std::string_view slot, local, remote, state, queues, timer, retr, uid, timeout, inode;
  // The slot word must end with ':', which rejects the header line.
  if (!takeWord(line, slot) || slot.empty() || slot.back() != ':') return false;
  // The words between state and inode are read only to reach the inode.
  if (!takeWord(line, local) || !takeWord(line, remote) || !takeWord(line, state) ||
      !takeWord(line, queues) || !takeWord(line, timer) || !takeWord(line, retr) ||
      !takeWord(line, uid) || !takeWord(line, timeout) || !takeWord(line, inode))
    return false;
  uint64_t st, ino = 0;
  if (!hexNumber(state, st) || st > 255) return false;
  for (char c : inode) {
    // The check before multiplying keeps ino * 10 + 9 within 64 bits; any non-digit rejects the
    // line.
    if (!isDigit(c) || ino > (UINT64_MAX - 9) / 10) return false;
    ino = ino * 10 + uint64_t(c - '0');
  }
  if (!parseEndpoint(local, out.localIP, out.localPort) ||
      !parseEndpoint(remote, out.remoteIP, out.remotePort))
    return false;
  out.state = int(st);
  out.inode = ino;
  return true;
}

}  // namespace

bool nextProcNetRow(std::string_view& text, ProcNetRow& out) {
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without '\n' is consumed whole, which ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (parseLine(line, out)) return true;
  }
  return false;
}

int windowsTcpState(int linuxState) {
  switch (linuxState) {
    case 1: return 5;    // established
    case 2: return 3;    // SYN sent
    case 3: return 4;    // SYN received
    case 4: return 6;    // FIN wait 1
    case 5: return 7;    // FIN wait 2
    case 6: return 11;   // time-wait
    case 7: return 1;    // closed
    case 8: return 8;    // close-wait
    case 9: return 10;   // last ACK
    case 10: return 2;   // listen
    case 11: return 9;   // closing
    // New SYN received reports the same as SYN received.
    case 12: return 4;   // new SYN received
    default: return 0;
  }
}

uint64_t socketInode(std::string_view link) {
  constexpr std::string_view prefix = "socket:[";
  // There must be at least one character between the brackets: "socket:[12345]" gives 12345, and
  // anything else gives 0.
  if (link.size() <= prefix.size() + 1 || link.substr(0, prefix.size()) != prefix ||
      link.back() != ']')
    return 0;
  uint64_t v = 0;
  for (char c : link.substr(prefix.size(), link.size() - prefix.size() - 1)) {
    if (!isDigit(c) || v > (UINT64_MAX - 9) / 10) return 0;
    v = v * 10 + uint64_t(c - '0');
  }
  return v;
}

}  // namespace os::lnx
