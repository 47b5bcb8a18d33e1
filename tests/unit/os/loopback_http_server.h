#pragma once
// A small HTTP server on 127.0.0.1 for the HTTP client's tests on both platforms, one
// thread per connection. Its paths play the peers the client must cope with:
//   /ok                  200 "hello" with the header "X-Test: yes"
//   /echo                200, the request's method, header lines and body, as received
//   /status/404          404 "missing"
//   /trickle             200 announcing 60 bytes, sent one a second
//   /hang                reads the request and answers nothing for a minute
//   /huge                200 announcing and sending 4 MiB
//   /huge-unannounced    4 MiB without a length, ended by closing the connection
//   /redirect            302 to /ok
//   /loop                302 to itself
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httptest {

#ifdef _WIN32
using Socket = SOCKET;
constexpr Socket kNoSocket = INVALID_SOCKET;
inline int pollSockets(pollfd* fds, int n, int ms) { return WSAPoll(fds, ULONG(n), ms); }
inline void closeSocket(Socket s) { closesocket(s); }
constexpr int kSendFlags = 0;
struct SocketLibrary {
  SocketLibrary() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  }
  ~SocketLibrary() { WSACleanup(); }
};
#else
using Socket = int;
constexpr Socket kNoSocket = -1;
inline int pollSockets(pollfd* fds, int n, int ms) { return ::poll(fds, nfds_t(n), ms); }
inline void closeSocket(Socket s) { ::close(s); }
constexpr int kSendFlags = MSG_NOSIGNAL;
struct SocketLibrary {};
#endif

// A socket listening on 127.0.0.1 at a port the system picks; kNoSocket when that fails.
inline Socket listenOnLoopback(int& port) {
  [[maybe_unused]] static SocketLibrary library;
  Socket s = ::socket(AF_INET, SOCK_STREAM, 0);
  if (s == kNoSocket) return kNoSocket;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s, 64) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    closeSocket(s);
    return kNoSocket;
  }
  port = ntohs(a.sin_port);
  return s;
}

// A port on 127.0.0.1 where nothing listens (it was free a moment ago).
inline int closedLoopbackPort() {
  int port = 0;
  Socket s = listenOnLoopback(port);
  if (s == kNoSocket) return 0;
  closeSocket(s);
  return port;
}

// Accepts connections on its own thread and hands each to `serve(socket, listener)` on
// a thread of its own, until destroyed. Waits are cut in short slices so that the
// threads notice the end promptly.
class LoopbackListener {
 public:
  template <class Serve>
  explicit LoopbackListener(Serve serve) {
    listen_ = listenOnLoopback(port_);
    if (listen_ == kNoSocket) return;
    acceptor_ = std::thread([this, serve] {
      while (!stop_) {
        if (!readable(listen_, 50)) continue;
        Socket conn = ::accept(listen_, nullptr, nullptr);
        if (conn == kNoSocket) continue;
        accepted_++;
        std::lock_guard lock(mu_);
        workers_.emplace_back([this, conn, serve] {
          serve(conn, *this);
          closeSocket(conn);
        });
      }
    });
  }
  ~LoopbackListener() {
    stop_ = true;
    if (acceptor_.joinable()) acceptor_.join();
    for (auto& w : workers_) w.join();
    if (listen_ != kNoSocket) closeSocket(listen_);
  }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  int port() const { return port_; }
  int accepted() const { return accepted_; }

  // Waits up to ms for the socket to become readable (or the peer to go); false when
  // it didn't or the listener is ending.
  bool readable(Socket s, int ms) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stop_) {
      pollfd p{};
      p.fd = s;
      p.events = POLLIN;
      if (pollSockets(&p, 1, 50) > 0) return true;
      if (ms >= 0 && std::chrono::steady_clock::now() >= end) return false;
    }
    return false;
  }
  // Waits ms unless the listener ends first; false when it ends.
  bool pause(int ms) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stop_ && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return !stop_;
  }

 private:
  std::atomic<bool> stop_{false};
  Socket listen_ = kNoSocket;
  int port_ = 0;
  std::atomic<int> accepted_{0};
  std::thread acceptor_;
  std::mutex mu_;
  std::vector<std::thread> workers_;
};

// Gives up when the peer reads nothing for stallMs: a client that stopped reading but kept
// its connection open (a pooled one) must not hold the server's worker, and so the test's
// end, for ever.
inline bool sendAll(Socket s, const std::string& data, int stallMs = 20000) {
  size_t done = 0;
  while (done < data.size()) {
    pollfd p{};
    p.fd = s;
    p.events = POLLOUT;
    if (pollSockets(&p, 1, stallMs) <= 0) return false;
    // Small pieces: a writable socket takes one without blocking for long.
    const size_t piece = std::min<size_t>(data.size() - done, 16384);
    int n = int(::send(s, data.data() + done, int(piece), kSendFlags));
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

class LoopbackHttpServer {
 public:
  LoopbackHttpServer()
      : listener_([this](Socket s, const LoopbackListener& l) { serve(s, l); }) {}

  int port() const { return listener_.port(); }
  std::string url(const std::string& path, const std::string& host = "127.0.0.1") const {
    return "http://" + host + ":" + std::to_string(port()) + path;
  }
  // How many requests for this path arrived, and the last one as received.
  int hits(const std::string& path) const {
    std::lock_guard lock(mu_);
    auto it = hits_.find(path);
    return it == hits_.end() ? 0 : it->second;
  }
  std::string lastRequest(const std::string& path) const {
    std::lock_guard lock(mu_);
    auto it = requests_.find(path);
    return it == requests_.end() ? std::string() : it->second;
  }

  static constexpr size_t kHugeSize = 4u << 20;

 private:
  // The request head and body, or empty when the peer went before sending them.
  static std::string readRequest(Socket s, const LoopbackListener& l) {
    std::string in;
    size_t headEnd;
    while ((headEnd = in.find("\r\n\r\n")) == std::string::npos) {
      if (!readSome(s, l, in)) return {};
    }
    size_t length = 0;
    if (size_t at = lowered(in.substr(0, headEnd)).find("\r\ncontent-length:");
        at != std::string::npos)
      length = std::stoul(in.substr(at + 17));
    while (in.size() < headEnd + 4 + length) {
      if (!readSome(s, l, in)) return {};
    }
    return in;
  }
  static bool readSome(Socket s, const LoopbackListener& l, std::string& in) {
    if (!l.readable(s, -1)) return false;
    char buf[65536];
    int n = int(::recv(s, buf, sizeof buf, 0));
    if (n <= 0) return false;
    in.append(buf, size_t(n));
    return true;
  }
  static std::string lowered(std::string s) {
    for (char& c : s) c = char(std::tolower((unsigned char)c));
    return s;
  }
  static std::string answer(const std::string& status, const std::string& body,
                            const std::string& extra = "") {
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n" + extra + "\r\n" + body;
  }

  void serve(Socket s, const LoopbackListener& l) {
    std::string request = readRequest(s, l);
    if (request.empty()) return;
    size_t sp1 = request.find(' '), sp2 = request.find(' ', sp1 + 1);
    std::string path = request.substr(sp1 + 1, sp2 - sp1 - 1);
    {
      std::lock_guard lock(mu_);
      hits_[path]++;
      requests_[path] = request;
    }
    if (path == "/ok") {
      sendAll(s, answer("200 OK", "hello", "X-Test: yes\r\n"));
    } else if (path == "/echo") {
      sendAll(s, answer("200 OK", request));
    } else if (path == "/status/404") {
      sendAll(s, answer("404 Not Found", "missing"));
    } else if (path == "/trickle") {
      if (!sendAll(s, "HTTP/1.1 200 OK\r\nContent-Length: 60\r\n\r\n")) return;
      for (int i = 0; i < 60 && l.pause(1000); ++i)
        if (!sendAll(s, "t")) return;
    } else if (path == "/hang") {
      // Until the client gives up (the socket reads its end) or a minute passes.
      l.readable(s, 60000);
    } else if (path == "/huge" || path == "/huge-unannounced") {
      std::string head = path == "/huge" ? "HTTP/1.1 200 OK\r\nContent-Length: " +
                                               std::to_string(kHugeSize) + "\r\n\r\n"
                                         : "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
      if (!sendAll(s, head)) return;
      const std::string piece(65536, 'x');
      for (size_t sent = 0; sent < kHugeSize; sent += piece.size())
        if (!sendAll(s, piece)) return;
    } else if (path == "/redirect") {
      sendAll(s, answer("302 Found", "moved", "Location: /ok\r\n"));
    } else if (path == "/loop") {
      sendAll(s, answer("302 Found", "again", "Location: /loop\r\n"));
    } else {
      sendAll(s, answer("404 Not Found", "no such path"));
    }
    // The answer is complete: the client sees its end before the socket closes.
#ifdef _WIN32
    ::shutdown(s, SD_SEND);
#else
    ::shutdown(s, SHUT_WR);
#endif
    // Lets the client read the last bytes before the close (a close with unread input
    // would reset the connection under them).
    l.readable(s, 5000);
  }

  mutable std::mutex mu_;
  std::map<std::string, int> hits_;
  std::map<std::string, std::string> requests_;
  LoopbackListener listener_;  // last: its threads end before the maps go
};

}  // namespace httptest
