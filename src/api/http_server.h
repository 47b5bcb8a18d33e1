#pragma once
// The loopback HTTP server: binds 127.0.0.1 and serves the route table, each connection
// on a task of its own. This is the only part of the program that knows the socket
// library; everything a request means is decided by the router.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace util {
class StopToken;
}

namespace api {

struct Server;

// A bound and listening socket on 127.0.0.1; its inside is known only to the server.
struct BoundSocket;

struct Listener {
  std::shared_ptr<BoundSocket> socket;  // null when nothing was bound
  int port = 0;                         // the port actually bound
};

struct ListenResult {
  Listener listener;
  std::string error;  // "no free port" when none of the ports could be bound
  bool ok() const { return listener.socket != nullptr; }
};

// The program's ports in the order they are tried; 0 lets the system choose one.
inline const std::vector<int> kDefaultPorts = {47811, 47812, 47813, 0};

// Largest header block and largest body a request may have; larger ones are refused
// (431 and 413) and their connection closed.
inline constexpr size_t kMaxHeaderBytes = 1 << 20;
inline constexpr size_t kMaxBodyBytes = 1 << 20;

// Binds the first of ports that is free on 127.0.0.1 and listens on it.
ListenResult listen(const std::vector<int>& ports = kDefaultPorts);

// What any local program could otherwise use up by just connecting.
struct ServeLimits {
  // Connections served at once; one more is closed as soon as it is accepted. The page
  // and the widget need a handful; the rest keeps open files for the program's own work.
  size_t maxConnections = 128;
  // How long a connection may take to send a request's headers (or, between keep-alive
  // requests, to start the next one) before it is closed.
  std::chrono::milliseconds headerDeadline{10000};
};

// Serves listener with the route table of server, on a task of its own, until quit
// asks the tasks to stop; each connection (keep-alive included) runs on a task of its
// own. server must live as long as the process. False when listener holds no socket.
bool serve(Server& server, Listener listener, ServeLimits limits = {});

// Serves listener in the calling thread until stop is asked for (serve's task body).
void serveUntil(Server& server, Listener listener, ServeLimits limits, const util::StopToken& stop);

}  // namespace api
