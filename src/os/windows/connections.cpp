// Windows: the TCP and UDP tables with owners from iphlpapi.
#include "os/connections.h"

#include <windows.h>

#include <cstdint>
#include <vector>

#include "os/windows/connections.h"
#include "os/windows/late_bound.h"
#include "os/windows/parse/net_table.h"

namespace os::win {
namespace {

// GetExtendedTcpTable and GetExtendedUdpTable share this shape.
using TableFn = DWORD(WINAPI*)(PVOID, PDWORD, BOOL, ULONG, int, ULONG);

constexpr ULONG kAfInet = 2, kAfInet6 = 23;
constexpr int kTcpOwnerPidAll = 5, kUdpOwnerPid = 1;

// Asks once for the size, then once more with 4096 bytes of slack for rows added in
// between. Empty on any failure.
std::vector<uint8_t> readTable(TableFn fn, ULONG family, int tableClass) {
  std::vector<uint8_t> buf;
  if (!fn) return buf;
  DWORD size = 0;
  fn(nullptr, &size, FALSE, family, tableClass, 0);
  if (size == 0) return buf;
  size += 4096;
  buf.resize(size);
  if (fn(buf.data(), &size, FALSE, family, tableClass, 0) != NO_ERROR) buf.clear();
  else buf.resize(size);
  return buf;
}

class WinConnections final : public Connections {
 public:
  std::vector<NetConn> tcpTable(AddressFamily family) override {
    auto fn = lateBound<TableFn>(L"iphlpapi.dll", "GetExtendedTcpTable");
    if (family == AddressFamily::v4) return decodeTcp4Table(readTable(fn, kAfInet, kTcpOwnerPidAll));
    return decodeTcp6Table(readTable(fn, kAfInet6, kTcpOwnerPidAll));
  }

  std::vector<NetConn> udpListeners() override {
    auto fn = lateBound<TableFn>(L"iphlpapi.dll", "GetExtendedUdpTable");
    std::vector<NetConn> rows = decodeUdp4Table(readTable(fn, kAfInet, kUdpOwnerPid));
    std::vector<NetConn> v6 = decodeUdp6Table(readTable(fn, kAfInet6, kUdpOwnerPid));
    rows.insert(rows.end(), v6.begin(), v6.end());
    return rows;
  }
};

}  // namespace

std::unique_ptr<Connections> makeConnections() { return std::make_unique<WinConnections>(); }

}  // namespace os::win
