// Linux: the connection tables from sock_diag netlink dumps (else /proc/net), owners from
// the processes' descriptors.
#include "os/connections.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string_view>
#include <unordered_map>
#include <iterator>
#include <mutex>

#include "os/linux/connections.h"
#include "os/linux/fd.h"
#include "os/linux/file_read.h"
#include "os/linux/parse/pid_files.h"
#include "os/linux/parse/proc_net.h"
#include "os/linux/sock_diag.h"

namespace os::lnx {
namespace {

class LinuxConnections final : public Connections {
 public:
  LinuxConnections(std::string root, TableSource source)
      : root_(withSlash(std::move(root))),
        netlink_(source == TableSource::sockDiag && root_ == "/") {}

  std::vector<NetConn> tcpTable(AddressFamily family) override {
    const bool v4 = family == AddressFamily::v4;
    return read(v4 ? "proc/net/tcp" : "proc/net/tcp6", v4 ? AF_INET : AF_INET6, true);
  }

  std::vector<NetConn> udpListeners() override {
    std::vector<NetConn> rows = read("proc/net/udp", AF_INET, false);
    std::vector<NetConn> v6 = read("proc/net/udp6", AF_INET6, false);
    rows.insert(rows.end(), v6.begin(), v6.end());
    return rows;
  }

 private:
  struct Owner {
    uint32_t pid = 0;
    uint64_t startTicks = 0;
  };

  // The rows of one table: by netlink, else from its /proc/net file.
  bool rowsOf(const char* file, int family, bool tcp, std::vector<ProcNetRow>& rows) {
    if (netlink_ && diag_.dump(family, tcp ? IPPROTO_TCP : IPPROTO_UDP, rows)) return true;
    std::string text;
    if (!readText(root_ + file, text, 64u << 20)) return false;
    std::string_view rest = text;
    ProcNetRow row;
    while (nextProcNetRow(rest, row)) rows.push_back(row);
    return true;
  }

  std::vector<NetConn> read(const char* file, int family, bool tcp) {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<NetConn> out;
    std::vector<ProcNetRow> rows;
    if (!rowsOf(file, family, tcp, rows)) return out;
    resolveOwners(rows);
    out.reserve(rows.size());
    for (const ProcNetRow& r : rows) {
      NetConn c;
      auto it = r.inode ? owners_.find(r.inode) : owners_.end();
      c.PID = it == owners_.end() ? 0 : it->second.pid;
      c.Proto = tcp ? "TCP" : "UDP";
      c.LocalIP = r.localIP;
      c.LocalPort = r.localPort;
      if (tcp) {
        c.RemoteIP = r.remoteIP;
        c.RemotePort = r.remotePort;
        c.State = tcpStateName(windowsTcpState(r.state));
      } else {
        c.State = "Listening";
      }
      out.push_back(std::move(c));
    }
    return out;
  }

  // Finds the owners of sockets not seen before. The processes' descriptors are read only
  // when a socket appears that is neither known nor known to be ownerless, so a steady
  // table costs one existence check per owning process.
  void resolveOwners(const std::vector<ProcNetRow>& rows) {
    std::unordered_map<uint32_t, bool> alive;
    bool unknown = false;
    for (const ProcNetRow& r : rows) {
      if (r.inode == 0) continue;
      auto it = owners_.find(r.inode);
      if (it != owners_.end()) {
        auto [a, fresh] = alive.try_emplace(it->second.pid, false);
        if (fresh) a->second = pidExists(it->second.pid);
        if (a->second) continue;
        owners_.erase(it);
      }
      auto gone = ownerless_.find(r.inode);
      if (gone == ownerless_.end()) unknown = true;
      else gone->second = calls_ + 1;
    }
    ++calls_;
    if (unknown) scanDescriptors();
    for (const ProcNetRow& r : rows)
      if (r.inode != 0 && !owners_.count(r.inode)) ownerless_[r.inode] = calls_;
    // Forget ownerless sockets gone for a few reads: the kernel reuses inode numbers.
    if (calls_ % 16 == 0) {
      for (auto it = ownerless_.begin(); it != ownerless_.end();)
        it = calls_ - it->second > 16 ? ownerless_.erase(it) : std::next(it);
    }
  }

  bool pidExists(uint32_t pid) const {
    std::string path = root_ + "proc/" + std::to_string(pid);
    return ::access(path.c_str(), F_OK) == 0;
  }

  uint64_t startTicks(int procFd, const char* pidName) {
    char buf[1024];
    int dir = openDirAt(procFd, pidName);
    if (dir < 0) return UINT64_MAX;
    ssize_t n = readAt(dir, "stat", buf, sizeof buf - 1);
    ::close(dir);
    PidStat st;
    if (n <= 0 || !parsePidStat(std::string_view(buf, size_t(n)), st)) return UINT64_MAX;
    return st.startTicks;
  }

  // Reads every readable process's descriptors. A socket held by several processes
  // (shared across fork) belongs to the one started first.
  void scanDescriptors() {
    owners_.clear();
    int procFd = openDir(root_ + "proc");
    if (procFd < 0) return;
    std::unordered_map<uint32_t, uint64_t> starts;
    auto startOf = [&](uint32_t pid) {
      auto [it, fresh] = starts.try_emplace(pid, 0);
      if (fresh) it->second = startTicks(procFd, std::to_string(pid).c_str());
      return it->second;
    };
    forEachEntry(procFd, [&](const char* pidName) {
      uint32_t pid;
      if (!decimalName(pidName, pid)) return;
      std::string fdPath = std::string(pidName) + "/fd";
      int fdDir = openDirAt(procFd, fdPath.c_str());
      if (fdDir < 0) return;
      forEachEntry<4096>(fdDir, [&](const char* fdName) {
        uint32_t fd;
        if (!decimalName(fdName, fd)) return;
        uint64_t inode = socketInode(readLinkAt(fdDir, fdName));
        if (inode == 0) return;
        auto [it, fresh] = owners_.try_emplace(inode, Owner{pid, 0});
        if (fresh || it->second.pid == pid) return;
        uint64_t mine = startOf(pid), theirs = startOf(it->second.pid);
        if (mine < theirs || (mine == theirs && pid < it->second.pid)) it->second.pid = pid;
      });
      ::close(fdDir);
    });
    ::close(procFd);
  }

  std::string root_;
  const bool netlink_;
  SockDiag diag_;
  std::unordered_map<uint64_t, Owner> owners_;
  // Sockets no readable process held at the last scan, with the read that last saw them.
  std::unordered_map<uint64_t, uint64_t> ownerless_;
  uint64_t calls_ = 0;
  std::mutex mu_;
};

}  // namespace

std::unique_ptr<Connections> makeConnections(const std::string& root, TableSource source) {
  return std::make_unique<LinuxConnections>(root, source);
}

}  // namespace os::lnx
